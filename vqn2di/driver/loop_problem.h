#pragma once
// The NLCG loop over the real model and numerics of vqn2di: evaluation of
// the objective and gradient, slope and curvature, the preconditioner solve,
// steps on the log-resistivity parameters, the station report of an accepted
// model and its iteration file.  Warnings of the numerics are written on the
// screen and the run log as they arise.

#include "vqn2di/driver/context.h"
#include "vqn2di/driver/io.h"
#include "vqn2di/driver/nlcg.h"
#include "vqn2di/numerics/notices.h"

namespace vqn2di {

// The linear solver the command line chose.
SolverKind solver_kind(const cmdline::Options& options);
// Whether every period keeps its factorisation (--solver direct-kept).
bool keep_factors(const cmdline::Options& options);

// Writes the warnings of the numerics (screen, then log, as each warning
// specifies) in the order they arose, and clears the list.
void write_notices(RunIo& io, Notices& notes);

// Rms misfit of the data at station p (ascending station number) for the
// last evaluation: sqrt(sum / count) over the present data of the selected
// modes whose observed apparent resistivity is not 0, each adding
// ln(rho_obs/rho_calc)^2 / vrho + (psi_obs - psi_calc)^2 / vphi and counting
// 2, and with a tipper its tipper data, each adding its misfit and counting
// 2; 0 when the station has no such datum.
float station_rms(const Settings& settings, const DataTables& data, const Evaluation& eval, int p);

// With a tipper, the record after the stations' rms: the rms misfit of each
// data type over all stations, "rms error by data type: TM x TE y tipper z"
// (the types of the selected modes).
textio::Values type_rms_record(const Settings& settings, const DataTables& data,
                               const Evaluation& eval);

class NumericsLoop : public LoopProblem {
 public:
  NumericsLoop(RunIo& io, RunContext& context);

  Objective evaluate(int iter, int nls) override;
  const RVector& gradient() const override { return c_.eval.g; }
  SlopeAndCurvature slope_curvature(const RVector& p) override;
  float slope(const RVector& p) override;
  void precondition(const RVector& g, RVector& h) override;
  void keep_start() override;
  void set_step(float alf, const RVector& p) override;
  void report_stations(RunIo& io) override;
  // With site names: each station's site and rms misfit, one line each.
  void summarise_stations(std::ostream& err) override;
  int write_iteration_file(RunIo& io, const AcceptedIteration& it) override;
  // The resistivity of every parameter cell (positive and finite: its
  // logarithm is written) and the computed responses of every datum.
  std::string non_finite_result() const override;

  // J p sqrt(wgt), row by row, of the last slope_curvature that found its
  // curvature (the static shifts add their part to it).
  const RVector& weighted_jp() const { return work_.jp; }

  // Evaluations made so far (for reports and benchmarks).
  int evaluations() const { return evaluations_; }

 protected:
  Problem problem() const {
    return {c_.settings, c_.grid, c_.model, c_.data, c_.rough, solver_kind(c_.options),
            keep_factors(c_.options)};
  }

  RunIo& io_;
  RunContext& c_;
  ParameterMap params_;         // the free cells of the grid
  Workspace work_;
  Notices notes_;
  RVector m0_;                  // parameter cells at the start of the line search
  RVector r_, b_, w1_, w2_;     // work vectors of the preconditioner solve
  int evaluations_ = 0;
};

// The loop's settings from the run context.
LoopSettings loop_settings(const RunContext& context);

}  // namespace vqn2di
