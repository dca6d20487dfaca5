#pragma once
// Media of an inversion and the normal equations of the damped step.
//
// The inversion control file groups the earth part of the mesh into media;
// the free media n = 1..NMED are the parameters.  The driver builds these
// tables from i2mtpr; the sensitivities and the damped step read them.

#include <vector>

#include "kf2d/numerics/farray.h"

namespace kf2d {

// Label of a sub-triangle that belongs to no medium.
inline constexpr int NO_MEDIUM = -99;

struct Media {
  // Full media list m = 1..NMEDT.
  int NMEDT = 0;
  FArray1<int> LABM;    // (m) label, LABM(m) = m
  FArray1<int> ICLS;    // (m) class: 0 fixed, c >= 1 free with weight WCLS(c)
  FArray1<float> RHOM;  // (m) conductivity, S/m

  // Medium label of every sub-triangle (k, t, j), NO_MEDIUM for none.
  FArray3<int> MEDL;

  // Free media (parameters) n = 1..NMED.
  int NMED = 0;
  FArray1<int> IDXM;    // (n) position in the full list
  FArray1<int> LABF;    // (n) label
  FArray1<float> SIGM;  // (n) conductivity, S/m
  FArray1<float> WF;    // (n) class weight handed to the damped step
  FArray1<float> P;     // (n) log10 resistivity of the trial model
  FArray1<float> P0;    // (n) log10 resistivity of the last accepted model
  FArray1<float> PREF;  // (n) reference value (area-weighted log10 resistivity)
};

// Sizes the full-list tables to nmedt media (zeros).
void size_media_list(Media& md, int nmedt);
// Sizes the free-media tables to nmed parameters (zeros).
void size_free_media(Media& md, int nmed);
// Sizes MEDL like SIGE (element rows 1..nodez-1, columns 1..nodey-1), every
// sub-triangle in no medium.
void size_media_labels(Media& md, int nodez, int nodey);

// Free medium n of every label 0..L, L the highest label of a free medium:
// 0 for a label of no free medium, the highest n when several share one.
std::vector<int> free_media_by_label(const Media& md);

// Normal equations of the damped least-squares step, double precision.
// GNM(p, n), p, n = 1..NMED: entry (n, n + p - 1) of the upper triangle;
// GNM(n, 0): right-hand side, and after the damped step the step of
// parameter n.  Column c is GNM(1..NMED, c), contiguous.
struct NormalEquations {
  int NMED = 0;
  FArray2<double> GNM;  // (1..NMED, 0..NMED)
  float GNORM = 0.0f;   // size of the normal matrix of the last linearisation
  FArray1<double> WD;   // (n) damping added to the diagonal by the last step
};

// Sizes GNM, WD for nmed parameters (zeros, WD = 0 before the first step).
void size_normal_equations(NormalEquations& ne, int nmed);

}  // namespace kf2d
