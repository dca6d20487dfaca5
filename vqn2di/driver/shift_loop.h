#pragma once
// The inversion with static-shift factors as unknowns (--static-shift
// invert): the loop's parameters are the model's log resistivities followed
// by one log10 factor per station and mode (static_shift.h).  It wraps the
// loop over the model alone: every evaluation sees the observed
// resistivities divided by their factors, and the factors' gradient,
// curvature, preconditioner and closeness term are added to the model's.
// The factors stay at 1 until an accepted update of the model alone lowers
// the rms by less than 5 %; from then on they move with the model.
// With every accepted model it writes the factors to static_shifts.txt.

#include <string>
#include <vector>

#include "vqn2di/driver/loop_problem.h"
#include "vqn2di/numerics/static_shift.h"

namespace vqn2di {

inline constexpr const char* kShiftFile = "static_shifts.txt";

class ShiftLoop : public LoopProblem {
 public:
  // penalty: the weights of the closeness terms (static_shift.h).
  ShiftLoop(NumericsLoop& inner, RunContext& context, const ShiftPenalty& penalty);

  Objective evaluate(int iter, int nls) override;
  const RVector& gradient() const override { return g_; }
  SlopeAndCurvature slope_curvature(const RVector& p) override;
  float slope(const RVector& p) override;
  void precondition(const RVector& g, RVector& h) override;
  void keep_start() override;
  void set_step(float alf, const RVector& p) override;
  void report_stations(RunIo& io) override { inner_.report_stations(io); }
  void summarise_stations(std::ostream& err) override;
  int write_iteration_file(RunIo& io, const AcceptedIteration& it) override;
  std::string non_finite_result() const override;

  // The log10 factors: TM at station p is p, TE is nsta + p.
  const RVector& shifts() const { return c_; }
  // Parameters of the loop: the model's and the shifts.
  int count() const { return nparam_ + c_.size(); }

 private:
  // The model part (1..nparam) and the shift part of a vector of the loop.
  void split(const RVector& v, RVector& model, RVector& shift) const;

  NumericsLoop& inner_;
  RunContext& ctx_;
  ShiftPenalty penalty_;
  int nparam_;
  ModeTable tm0_, te0_;   // the observed tables as read
  std::vector<int> rows_; // the shift of every row of res, wgt and jp
  RVector c_, c0_;        // the shifts, and at the start of the line search
  RVector g_;             // gradient of the last evaluation (model, then shifts)
  RVector gc_;            // its shift part
  RVector pm_, pc_, hm_;  // work: the parts of a direction, the model's h
  RVector diag_;          // the shifts' Gauss-Newton diagonal over 2
  float last_alf_ = 0.0f; // the step of the last trial (0 before the first)
  bool released_ = false; // the factors move (after the model alone slowed down)
  float rms_before_ = 0.0f; // rms of the model accepted before, while they wait
};

// The factors file: a header naming the iteration and the weight, then one
// line per station and inverted mode: column, site, mode, log10 factor,
// factor, number of resistivity data; written whole (a part file renamed).
// Returns why it could not be written, or nothing.
std::string write_shift_file(const std::string& path, const RunContext& c, const RVector& shifts,
                             const std::vector<int>& rows, int iter, float beta);

}  // namespace vqn2di
