#pragma once
// Observed MT responses of an inversion, read from the data file datinmt.
// Indexed (f, ks): f the number of the used frequency within the station,
// ks the position of the station among the inverted stations (which are
// also the receivers of the forward calculation once the data are read).

#include <complex>

#include "kf2d/numerics/farray.h"

namespace kf2d {

struct ObservedData {
  int NSD = 0;             // stations: the inverted ones once read
  FArray1<int> NFS;        // (ks) used frequencies of station ks
  FArray2<float> RXYO;     // TE apparent resistivity, ohm-m
  FArray2<float> SRXY;     //   error of its log10
  FArray2<float> PXYO;     // TE impedance phase, degrees
  FArray2<float> SPXY;     //   its error
  FArray2<float> RYXO;     // TM apparent resistivity, ohm-m
  FArray2<float> SRYX;     //   error of its log10
  FArray2<float> PYXO;     // TM impedance phase, degrees (180 added on reading)
  FArray2<float> SPYX;     //   its error
  FArray2<std::complex<float>> KZYO;  // tipper
  FArray2<float> SKZY;     //   one error for both parts
  FArray2<float> PER;      // period, s
};

// Sizes every table to nfreq used frequencies by nsta stations (zeros) and
// sets NSD = nsta.
void size_observed(ObservedData& obs, int nfreq, int nsta);

}  // namespace kf2d
