#pragma once
// Observed data of vqn2di: the sites of each data file as read, and the
// tables of both modes indexed by period q = 1..nper and station p = 1..nsta;
// with --tipper, the tipper file and its table on the same periods and
// stations.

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

// One site of the tipper file, its period records in file order
// (j = 1..nper).  The tipper Tzy (Hz = Tzy Hy in the profile frame, z down)
// is held as written: kf2d's sign, exp(+iwt).
struct TipperSite {
  int column = 0;                          // model column of the site
  int nper = 0;                            // number of periods of the site
  Array1<float> period;                    // T(j), seconds
  Array1<std::complex<float>> value;       // Tzy; (0,-999.9) marks a missing datum
  Array1<float> err_re;                    // absolute error of Re Tzy
  Array1<float> err_im;                    // absolute error of Im Tzy
};

struct TipperFile {
  int nsite = 0;
  Array1<TipperSite> sites;                // 1..nsite
};

// The tipper data moved to their period and station.
struct TipperTable {
  Array2<int> present;                     // (q,p): 1 when a datum exists
  Array1<int> used;                        // (q): some station has a datum
  Array2<std::complex<float>> obs;         // observed Tzy, kf2d's sign (q,p)
  Array2<float> err_re;                    // (q,p)
  Array2<float> err_im;                    // (q,p)

  void resize(int nper, int nsta) {
    present.assign(nper, nsta, 0);
    used.assign(nper, 0);
    obs.assign(nper, nsta);
    err_re.assign(nper, nsta, 0.0f);
    err_im.assign(nper, nsta, 0.0f);
  }
};

// The missing mark of a tipper datum, as in the iteration files.
inline const std::complex<float> kMissingTipper{0.0f, -999.9f};

struct DataTables {
  ModeFile tmfile;                         // TM data file as read
  ModeFile tefile;                         // TE data file as read
  int nsta = 0;                            // distinct station columns
  Array1<int> stalst;                      // their columns, ascending
  int nper = 0;                            // distinct periods
  Array1<float> perlst;                    // periods, ascending
  ModeTable tm;                            // TM tables (nper x nsta)
  ModeTable te;                            // TE tables (nper x nsta)
  bool tipper = false;                     // --tipper: the tipper is inverted
  TipperFile tipfile;                      // tipper file as read
  TipperTable tip;                         // tipper table (nper x nsta) when tipper
  int ndata = 0;                           // 2 x number of data held in the tables
  float chi2des = 0.0f;                    // ndata as a real
};

}  // namespace vqn2di
