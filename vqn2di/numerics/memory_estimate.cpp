#include "vqn2di/numerics/memory_estimate.h"

#include <algorithm>
#include <complex>

#include "vqn2di/numerics/direct_solver.h"
#include "vqn2di/numerics/evaluation.h"
#include "vqn2di/numerics/model.h"
#include "vqn2di/numerics/operators.h"

namespace vqn2di {

namespace {

constexpr double kFloat = sizeof(float);
constexpr double kDouble = sizeof(double);
constexpr double kInt = sizeof(int);
constexpr double kComplex = sizeof(std::complex<double>);
constexpr double kPair = sizeof(std::complex<float>);
constexpr double kTerm = sizeof(GradientTerm);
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

}  // namespace

double estimate_bytes(const ProblemSize& s) {
  const double ny = s.ny, nz = s.nz;
  const double cells = ny * nz;
  const double nzt = nz + double(s.nair);
  const double nparam = s.nparam >= 0 ? double(s.nparam) : cells;
  const double ntm = s.tm ? cells : 0.0;
  const double nte = s.te ? ny * (nzt - 1.0) : 0.0;
  const double n = std::max(ntm, nte);  // unknowns of the largest system
  const double rows = s.te ? nzt : nz;
  const double data = double(s.nper) * double(s.nsta);

  double bytes = kProgram;
  // Model: rho, prior; the model file's body while it is read.
  bytes += cells * kFloat * 3.0;
  // Parameters: fixmask; the evaluation's dm, rdm, gdat, g; the loop's g, h,
  // p, pold, gold, m0 and the preconditioner's five vectors; rp, rwork.
  bytes += nparam * kFloat * 17.0;
  // Roughness matrix: at most five entries (value and column) per row.
  bytes += (5.0 * nparam + 1.0) * (kFloat + kInt);
  // Data tables of both modes and the computed pairs of an evaluation.
  bytes += 2.0 * data * (kInt + 2.0 * kPair + 2.0 * kFloat) + 4.0 * data * kPair;
  // Residuals, weights and Jp: two per datum.
  bytes += 2.0 * data * 3.0 * kFloat;
  // Per worker that gets a period: coefficients ch, cv, ca of the larger
  // mode; matrix, factor and index (three entries per row), the solver's
  // right-hand side and four work vectors, the field, two adjoints, the
  // perturbation field.
  const int tm_periods = s.tm ? s.tm_periods : 0;
  const int te_periods = s.te ? s.te_periods : 0;
  const double workers = std::max(1, std::min(s.workers, tm_periods + te_periods));
  bytes += workers * (3.0 * rows * ny * kFloat + (3.0 * n + 1.0) * (2.0 * kComplex + kInt) +
                      8.0 * n * kComplex);
  // Per period: the field kept for the curvature pass, the site records (one
  // value per TM datum, two per TE datum; at most nsta data, appended one at
  // a time), and the gradient terms (one per parameter, and at most one
  // extra per site).
  const double terms = nparam * kDouble + kTerm * grown_capacity(s.nsta, 1.0);
  bytes += tm_periods * (kComplex * (ntm + grown_capacity(s.nsta, 1.0)) + terms);
  bytes += te_periods * (kComplex * (nte + grown_capacity(2 * s.nsta, 1.0)) + terms);
  // The direct solver: a worker holds one factorisation of each mode (the
  // two patterns it alternates between); with direct-kept every period holds
  // its own instead.
  const double tm_factor = s.tm ? s.tm_factor_bytes : 0.0;
  const double te_factor = s.te ? s.te_factor_bytes : 0.0;
  if (s.factors_kept) {
    bytes += tm_periods * tm_factor + te_periods * te_factor;
  } else {
    bytes += workers * (tm_factor + te_factor);
  }
  return bytes;
}

void add_direct_factors(const Grid& grid, const Model& model, bool kept, ProblemSize& size) {
  const float omu = omega_mu(1.0f);
  Coefs c;
  SystemMatrix a;
  if (size.tm) {
    tmcoef(grid, model.rho, omu, c);
    tmasm(grid, c, a);
    size.tm_factor_bytes = direct_factor_bytes(grid.ntm(), a);
  }
  if (size.te) {
    tecoef(grid, TeResistivity(grid, model.rho), omu, c);
    teasm(grid, c, a);
    size.te_factor_bytes = direct_factor_bytes(grid.nte(), a);
  }
  size.factors_kept = kept;
}

}  // namespace vqn2di
