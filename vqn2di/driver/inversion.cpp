/*
 * Picks and runs the inversion loop that the command-line options ask for. The Gauss-Newton loop
 * runs on its own. Otherwise the NLCG loop over the numerics runs, wrapped by a ShiftLoop when
 * static shifts are inverted, and then with a fixed tau or through the tau schedule.
 */
#include "vqn2di/driver/inversion.h"

#include <optional>

#include "vqn2di/driver/gauss_newton.h"
#include "vqn2di/driver/loop_problem.h"
#include "vqn2di/driver/shift_loop.h"
#include "vqn2di/driver/tau_schedule.h"
#include "vqn2di/numerics/static_shift.h"

namespace vqn2di {

LoopEnd run_inversion(RunIo& io, RunContext& c) {
  const cmdline::Options& o = c.options;
  // The Gauss-Newton branch returns before the shift and tau options are read, so they have no
  // effect on it.
  if (o.optimiser == "gauss-newton") {
    GaussNewtonLoop loop(io, c);
    return run_gauss_newton(io, loop_settings(c), loop);
  }
  NumericsLoop loop(io, c);
  LoopSettings settings = loop_settings(c);
  LoopProblem* problem = &loop;
  std::optional<ShiftLoop> shifted;
  if (o.shift_invert) {
    // A penalty or factor of zero or less means the option was not given, and cmdline's default is
    // used.
    const float beta = o.shift_penalty > 0.0f ? o.shift_penalty : cmdline::kDefaultShiftPenalty;
    shifted.emplace(loop, c, ShiftPenalty{beta, kShiftMeanPenalty});
    problem = &*shifted;
    settings.nparam = shifted->count();
  }
  if (!o.tau_auto) return run_nlcg(io, settings, *problem);
  const float factor = o.tau_factor > 0.0f ? o.tau_factor : cmdline::kDefaultTauFactor;
  return run_tau_schedule(io, settings, c.settings, factor, *problem);
}

}  // namespace vqn2di
