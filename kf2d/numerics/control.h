#pragma once
// Settings of an inversion and its parameter rows, as read from the
// inversion control file i2mtpr (or generated from a few numbers of it).
// Plain structs filled once by the driver before the data are read; the
// misfit, the sensitivities and the damped step read them.

#include "kf2d/numerics/farray.h"

namespace kf2d {

// Number of data subsets: TE apparent resistivity, TE phase, TM apparent
// resistivity, TM phase, real and imaginary part of the tipper.
inline constexpr int NSUBSETS = 6;

// Largest change of a parameter per iteration, in decades: applied to the
// damped step and listed with the settings.
inline constexpr float STEPLIM = 0.2f;

// Settings of records 1 to 7 of i2mtpr.
struct InversionControl {
  int MAXIT = 1;    // maximum number of iterations
  int ISTRT = 0;    // nonzero: explicit starting resistivities follow the rows
  int IGEN = 0;     // 0 rows listed; otherwise generated (2: stop after i2prts)
  float DESRMS = 0.0f;  // desired RMSERR
  float DAMP = 0.0f;    // a priori damping
  float FMRQ = 0.0f;    // Marquardt factor (doubled by the driver on rejection)
  int IOUT = 0;     // outputs after the inversion: 1 tables, 2 new deck, 3 both
  FArray1<int> NIOP{{Extent{1, NSUBSETS}}};      // (s) 1 = subset used
  FArray1<float> ERRMAX{{Extent{1, NSUBSETS}}};  // (s) error threshold of subset s
  int IFMIN = 0;    // window of frequency indices used from each station
  int IFMAX = 0;
  float PMIN = 0.0f;  // resistivity bounds: ohm-m as read, log10 of ohm-m
  float PMAX = 0.0f;  //   once read_control has finished
  float WFAC = 0.0f;  // width factor of generated rows
  int NSTI = 0;       // stations included in the inversion
  FArray1<int> ISTI;  // (1..NSTI) their positions in the deck's receiver list
  int NCLS = 0;         // class weights
  FArray1<float> WCLS;  // (1..NCLS)
};

// Parameter rows: row ib = 1..NPROW covers the earth element rows
// NERP(ib)..NERP(ib + 1) - 1 (the last one NERP(NPROW)..NERPEND) and holds
// NPPR(ib) media side by side; medium i covers the element columns
// ICOL(i, ib)..ICOL(i + 1, ib) - 1, the last one ICOL(NPPR(ib), ib)..ICEND(ib).
// Earth element row r is mesh element row r + NAIR.
struct ParameterRows {
  int NPROW = 0;
  FArray1<int> NERP;   // (1..NPROW + 1); NERP(NPROW + 1) = NERPEND
  FArray1<int> NPPR;   // (1..NPROW)
  FArray2<int> ICOL;   // (1..NODEY, 1..NPROW); ICOL(NPPR + 1, ib) = ICEND + 1
  FArray1<int> ICEND;  // (1..NPROW)
  int NERPEND = 0;
};

// Sizes the row tables for nprow rows over a mesh of nodey node columns
// (a row holds at most nodey - 1 media and its end mark), all zero.
void size_parameter_rows(ParameterRows& rows, int nprow, int nodey);

}  // namespace kf2d
