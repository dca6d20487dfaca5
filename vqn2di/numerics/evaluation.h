#pragma once
// Results of one evaluation of the objective S = S1 + S2 + s3 and its
// gradient at the current model, kept until the next evaluation.

#include <complex>
#include <vector>

#include "parallel/pool.h"

#include "vqn2di/numerics/arrays.h"
#include "vqn2di/numerics/data_tables.h"
#include "vqn2di/numerics/forward.h"
#include "vqn2di/numerics/model.h"
#include "vqn2di/numerics/notices.h"
#include "vqn2di/numerics/period_types.h"
#include "vqn2di/numerics/operators.h"
#include "vqn2di/numerics/regularisation.h"
#include "vqn2di/numerics/roughness.h"
#include "vqn2di/numerics/settings.h"

namespace vqn2di {

struct Evaluation {
  // Computed pairs per mode, indexed (q,p) like the data tables:
  // calc = (rho_a, phase in degrees), calct = (rho_a, transformed phase psi).
  Array2<std::complex<float>> tmcalc, tmcalct;
  Array2<std::complex<float>> tecalc, tecalct;
  // With a tipper: the computed Tzy in kf2d's sign (exp(+iwt)), (q,p).
  Array2<std::complex<float>> tipcalc;

  // Residuals and weights, two entries per datum present in the tables: all
  // TM data (period-major, then station), then all TE data, each period's
  // tipper data after its TE data.  nres is their number (ndata unless a
  // site repeats a period).
  int nres = 0;
  Array1<float> res;   // ln(rho_obs/rho_a), psi_obs - psi; tipper: Re, Im(obs - calc)
  Array1<float> wgt;   // 1/vrho, 1/vphi; tipper: 1/e_re^2, 1/e_im^2
  Array1<float> dm;    // ln(prior/rho) per parameter (nparam)
  Array1<float> rdm;   // R dm or R(R dm) (nparam)
  Array1<float> gdat;  // data part of the gradient, -1/2 dS1/dm (nparam)
  Array1<float> g;     // gradient of S with respect to the parameters (nparam)

  float S1 = 0.0f;     // data misfit
  float S2 = 0.0f;     // model roughness
  float s3 = 0.0f;     // closeness of clamped parameters
  float S = 0.0f;      // (S2 + S1) + s3

  // Preconditioner scale, fixed by the first evaluation of the run:
  // (sum of 1/vrho) / (nparam (ln prior(itop(1),1))^2), a tipper datum
  // adding its 1/e_re^2 to the sum.  When that log is 0
  // (a 1 ohm-m cell) or column 1 has no parameters, the squared log is
  // replaced by the mean of (ln prior)^2 over the parameter cells, and by 1
  // when that is 0 too; lambda0_fallback records the replacement.
  float lambda0 = 0.0f;
  bool lambda0_fallback = false;
};

// Read-only inputs of an evaluation: the run context's settings, grid and
// model, data tables and roughness matrix.
struct Problem {
  const Settings& settings;
  const Grid& grid;
  const Model& model;
  const DataTables& data;
  const Roughness& rough;
  SolverKind solver = SolverKind::Pcg;  // the linear solver of the periods
  // Every period keeps the factorisation of its evaluation in a solver of
  // its own for the slope-and-curvature passes at the same model (direct
  // solver: one factorisation per period and mode held at once).
  bool keep_factors = false;

  // The regularisation terms at the settings' weights as they are now (the
  // tau schedule lowers settings.tau between its stages).
  Regularisation regularisation() const {
    return Regularisation(settings, model.fixmask, rough, model.nparam);
  }
};

// Evaluates S1, S2, s3, S, the gradient g, the computed pairs, res and wgt at
// the current model; on the first evaluation of the run (iter = 0, nls = 0)
// also lambda0.  The periods are solved on the workers of `pool`; their
// contributions are combined in period order, so the results do not depend
// on the number of workers.  Leaves the fields in work.periods.  With the
// direct solver and a direction in work.ahead, also J work.ahead (see
// Workspace).
void evaluate(const Problem& pb, int iter, int nls, Workspace& work, Evaluation& ev,
              Notices& notes, parallel::Pool& pool);
// The same on the calling thread alone.
void evaluate(const Problem& pb, int iter, int nls, Workspace& work, Evaluation& ev,
              Notices& notes);

struct SlopeCurvature {
  bool ok = false;        // false: the field store holds no whole evaluation
  float slope = 0.0f;     // p . g
  float curvature = 0.0f; // 2 (sum wgt (Jp)^2 + tau p^T R p + tauc sum fix p^2)
  float data_part = 0.0f; // sum wgt (Jp)^2, the Gauss-Newton data term
};

// Slope and Gauss-Newton curvature of S along p at the last evaluated model,
// from the fields of that evaluation (one perturbation solve per period and
// mode, no forward solve, the periods on the workers of `pool`; none when
// the evaluation solved them along p already).  Leaves ev
// unchanged; may be called again for another direction.  The curvature is
// returned as computed: it is >= 0 in exact arithmetic, and 0 when p
// changes neither the responses nor the regularisation terms; a caller
// dividing by it must guard that case.
SlopeCurvature slope_curvature(const Problem& pb, const RVector& p, const Evaluation& ev,
                               Workspace& work, Notices& notes, parallel::Pool& pool);
// The same on the calling thread alone.
SlopeCurvature slope_curvature(const Problem& pb, const RVector& p, const Evaluation& ev,
                               Workspace& work, Notices& notes);

}  // namespace vqn2di
