#include "kf2d/numerics/memory_estimate.h"

#include <algorithm>
#include <climits>

#include "kf2d/numerics/model.h"

namespace kf2d {

namespace {

constexpr double kCfloat = sizeof(cfloat);
constexpr double kCdouble = sizeof(cdouble);
constexpr double kDouble = sizeof(double);
// The program, its libraries and the buffers of its files.
constexpr double kProgram = 6.0e6;
// Data rows one receiver gives a pass at most: the apparent resistivity,
// the phase and the two parts of the tipper.
constexpr double kRowsPerReceiver = 4.0;

}  // namespace

DeckSize deck_size(const MeshModel& m, int NMED, int workers) {
  DeckSize size;
  size.NODEY = m.NODEY;
  size.NODEZ = m.NODEZ;
  size.NAIR = m.NAIR;
  size.IDX = m.IDX;
  size.NEXEC = m.NEXEC;
  size.NFREQ = m.NFREQ;
  size.NRC = m.NRC;
  size.NMED = NMED;
  size.workers = workers;
  return size;
}

namespace {

// Node rows of the largest mode pass: the air rows count when TE is solved.
double pass_rows(const DeckSize& s) {
  const bool te = s.IDX == 1 || s.IDX == 2;
  return te ? double(s.NODEZ) : double(s.NODEZ - s.NAIR);
}

}  // namespace

bool band_within_index_range(const DeckSize& s) {
  const double rows = pass_rows(s);
  return rows * double(s.NODEY) * (rows + 2.0) <= double(INT_MAX);
}

double estimate_bytes(const DeckSize& s) {
  const double ny = s.NODEY, nz = s.NODEZ;
  const double elements = std::max(nz - 1.0, 0.0) * std::max(ny - 1.0, 0.0);
  const double rows = pass_rows(s);
  const double nn = rows * ny;
  const double nb = rows + 2.0;
  const bool inversion = s.NEXEC == 2;
  // Workers that get a frequency, and the mode passes of the run.
  const double workers = std::max(1, std::min(s.workers, s.NFREQ));
  const double passes = double(s.NFREQ) * (s.IDX == 1 ? 2.0 : 1.0);

  double bytes = kProgram;
  // Sub-triangle tables: code, code index, conductivity, medium label.
  bytes += 4.0 * elements * (sizeof(char) + sizeof(int) + sizeof(float) +
                             (inversion ? sizeof(int) : 0));
  // Per worker: the band matrix and load of the pass, and the condensation
  // coefficients.
  bytes += workers * (nb * nn * kCfloat + nn * kCfloat + 4.0 * elements * kCdouble);
  // Responses, their saved copy and the observed data: a few tables of
  // frequencies by receivers.
  bytes += 16.0 * double(s.NFREQ) * double(s.NRC) * kCfloat;
  if (inversion) {
    const double nmed = s.NMED;
    // Sensitivities per worker: three right-hand sides per receiver (the
    // stages solved together), and per receiver and medium the field
    // derivatives and the response derivatives.
    bytes += workers * (3.0 * double(s.NRC) * nn * kCfloat + 12.0 * double(s.NRC) * nmed * kCdouble);
    // Normal equations (columns 0..NMED), their diagonal, their scratch copy
    // (kept in memory) and the weighted rows of every pass.
    bytes += nmed * (nmed + 2.0) * kDouble + nmed * (nmed + 1.0) * kDouble +
             passes * kRowsPerReceiver * double(s.NRC) * nmed * kDouble;
  }
  return bytes;
}

}  // namespace kf2d
