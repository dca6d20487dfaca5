#include "vqn2di/numerics/memory_estimate.h"

#include <algorithm>
#include <complex>

#include "vqn2di/numerics/model.h"

namespace vqn2di {

namespace {

constexpr double kFloat = sizeof(float);
constexpr double kInt = sizeof(int);
constexpr double kComplex = sizeof(std::complex<double>);
constexpr double kPair = sizeof(std::complex<float>);
// The program, its libraries and the buffers of its files.
constexpr double kProgram = 6.0e6;

// Capacity that a vector reaches when `count` requests of `each` elements
// are appended from empty, growing to size + max(size, request) when full.
double grown_capacity(int count, double each) {
  double size = 0.0, capacity = 0.0;
  for (int k = 0; k < count; ++k) {
    if (size + each > capacity) capacity = size + std::max(size, each);
    size += each;
  }
  return capacity;
}

// The capacity of a store receiving `tm` records of `ntm` values, then `te`
// records of `nte` values.
double store_capacity(int tm, double ntm, int te, double nte) {
  double size = 0.0, capacity = 0.0;
  for (int k = 0; k < tm + te; ++k) {
    const double each = k < tm ? ntm : nte;
    if (size + each > capacity) capacity = size + std::max(size, each);
    size += each;
  }
  return capacity;
}

}  // namespace

double estimate_bytes(const ProblemSize& s) {
  const double ny = s.ny, nz = s.nz;
  const double cells = ny * nz;
  const double nzt = nz + kAirRows;
  const double nparam = s.nparam >= 0 ? double(s.nparam) : cells;
  const double ntm = s.tm ? cells : 0.0;
  const double nte = s.te ? ny * (nzt - 1.0) : 0.0;
  const double n = std::max(ntm, nte);  // unknowns of the largest system
  const double rows = s.te ? nzt : nz;
  const double data = double(s.nper) * double(s.nsta);

  double bytes = kProgram;
  // Model: rho, prior, rhote; the model file's body while it is read.
  bytes += cells * kFloat * 3.0 + (s.te ? nzt * ny * kFloat : 0.0);
  // Parameters: fixmask; the evaluation's dm, rdm, gdat, g; the loop's g, h,
  // p, pold, gold, m0 and the preconditioner's five vectors; rp, rwork.
  bytes += nparam * kFloat * 17.0;
  // Roughness matrix: at most five entries (value and column) per row.
  bytes += (5.0 * nparam + 1.0) * (kFloat + kInt);
  // Data tables of both modes and the computed pairs of an evaluation.
  bytes += 2.0 * data * (kInt + 2.0 * kPair + 2.0 * kFloat) + 4.0 * data * kPair;
  // Residuals, weights and Jp: two per datum.
  bytes += 2.0 * data * 3.0 * kFloat;
  // Coefficients ch, cv, ca of the larger mode.
  bytes += 3.0 * rows * ny * kFloat;
  // Matrix, factor and index (three entries per row), the solver's right-
  // hand side and four work vectors, the field, two adjoints, the
  // perturbation field.
  bytes += (3.0 * n + 1.0) * (2.0 * kComplex + kInt) + 8.0 * n * kComplex;
  // Fields kept for the curvature pass, and the site records (one value per
  // TM datum, two per TE datum; at most nsta data per period).
  bytes += kComplex * store_capacity(s.tm ? s.tm_periods : 0, ntm, s.te ? s.te_periods : 0, nte);
  bytes += kComplex * grown_capacity(s.tm_periods + 2 * s.te_periods, double(s.nsta));
  return bytes;
}

}  // namespace vqn2di
