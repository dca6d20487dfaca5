#pragma once
// Observed data of vqn2di: the sites of each data file as read, and the
// tables of both modes indexed by period q = 1..nper and station p = 1..nsta.

#include <complex>

#include "vqn2di/numerics/arrays.h"

namespace vqn2di {

// One site of a data file, its period records in file order (j = 1..nfreq).
struct SiteData {
  int nfreq = 0;                           // number of periods of the site
  float sfac = 0.0f;                       // factor applied to every rho_a
  Array1<float> period;                    // T(j), seconds
  Array1<std::complex<float>> raw;         // (rho_a * sfac, phase degrees)
  Array1<std::complex<float>> trans;       // (rho_a * sfac, (2 phi + 90) rad)
  Array1<float> vrho;                      // squared floored relative error
  Array1<float> vphi;                      // squared (2 x floored phase error)
};

// One data file (TM or TE).
struct ModeFile {
  int nsite = 0;
  Array1<SiteData> sites;                  // 1..nsite
  Array1<int> map;                         // model column of each site
};

// The data of one mode moved to their period and station.
struct ModeTable {
  Array2<int> present;                     // (q,p): 1 when a datum exists
  Array1<int> used;                        // (q): some station has a datum
  Array2<std::complex<float>> raw;         // observed raw pairs (q,p)
  Array2<std::complex<float>> trans;       // observed transformed pairs (q,p)
  Array2<float> vrho;                      // (q,p)
  Array2<float> vphi;                      // (q,p)

  // Sizes every table for nper periods and nsta stations, cleared.
  void resize(int nper, int nsta) {
    present.assign(nper, nsta, 0);
    used.assign(nper, 0);
    raw.assign(nper, nsta);
    trans.assign(nper, nsta);
    vrho.assign(nper, nsta, 0.0f);
    vphi.assign(nper, nsta, 0.0f);
  }
};

struct DataTables {
  ModeFile tmfile;                         // TM data file as read
  ModeFile tefile;                         // TE data file as read
  int nsta = 0;                            // distinct station columns
  Array1<int> stalst;                      // their columns, ascending
  int nper = 0;                            // distinct periods
  Array1<float> perlst;                    // periods, ascending
  ModeTable tm;                            // TM tables (nper x nsta)
  ModeTable te;                            // TE tables (nper x nsta)
  int ndata = 0;                           // 2 x number of period records
  float chi2des = 0.0f;                    // ndata as a real
};

}  // namespace vqn2di
