#include "vqn2di/driver/tau_schedule.h"

#include <iomanip>
#include <string>

#include "vqn2di/driver/nlcg_report.h"

namespace vqn2di {

namespace {

constexpr float kStall = 0.01f;  // an update that lowers the rms by less than 1 % stalls

// Passes a stage's reports on to the run's, its iterations numbered on from
// the earlier stages', and decides when the stage ends.
class StageObserver final : public LoopObserver {
 public:
  StageObserver(RunReport& report, float errtrm, int maxit)
      : report_(report), errtrm_(errtrm), maxit_(maxit) {}

  // A new stage; `first`: the run's first (its iteration 0 is accepted).
  void begin(bool first) {
    first_ = first;
    offset_ = first ? 0 : last_iter_;
    ended_ = false;
    final_stop_ = false;
    updates_ = 0;
  }

  void trial(int iter, int nls) override {
    if (!restated(iter)) report_.trial(iter + offset_, nls);
  }
  void trial_objective(const Objective& obj) override { report_.trial_objective(obj); }
  void next_trial(float alf, float alfbst) override { report_.next_trial(alf, alfbst); }
  void new_direction(float alf) override { report_.new_direction(alf); }
  void no_curvature(float c) override { report_.no_curvature(c); }
  void non_finite(int iter, const std::string& what) override {
    report_.non_finite(iter + offset_, what);
  }

  bool accepted(const AcceptedIteration& local, const Objective& obj, float chi2des) override {
    if (restated(local.iter)) return true;  // the last stage's model, accepted already
    AcceptedIteration it = local;
    it.iter += offset_;
    it.rmsprev = last_rms_;
    it.chiprev = last_chi_;
    if (!report_.accepted(it, obj, chi2des)) return false;
    const float before = last_rms_;
    last_iter_ = it.iter;
    last_rms_ = it.rms;
    last_chi_ = it.chi;
    if (local.iter == 0) return true;
    ++updates_;
    // At the limit of iterations the loop's own stop test ends the run.
    if (it.iter < maxit_ && it.rms > errtrm_ &&
        target_out_of_reach(before, it.rms, errtrm_, maxit_ - it.iter)) {
      ended_ = true;  // the loop ends here; run_tau_schedule tells why
      return false;
    }
    return true;
  }

  void stopped(const StopFlags& why) override {
    // The target or the limit of iterations ends the run; the loop's own
    // convergence or divergence at one tau ends the stage only.
    final_stop_ = why.at_target || why.at_maxit;
    if (final_stop_) report_.stopped(why);
  }

  bool ended() const { return ended_; }        // the target was out of reach
  bool final_stop() const { return final_stop_; }
  int updates() const { return updates_; }
  int last_iter() const { return last_iter_; }
  float rms() const { return last_rms_; }

 private:
  bool restated(int iter) const { return !first_ && iter == 0; }

  RunReport& report_;
  float errtrm_;
  int maxit_;
  bool first_ = true;
  int offset_ = 0;
  bool ended_ = false;
  bool final_stop_ = false;
  int updates_ = 0;
  int last_iter_ = 0;
  float last_rms_ = 0.0f;
  float last_chi_ = 0.0f;
};

}  // namespace

bool target_out_of_reach(float before, float after, float errtrm, int left) {
  const float gain = before - after;
  return !(gain > kStall * before) || after - errtrm > float(left) * gain;
}

LoopEnd run_tau_schedule(RunIo& io, const LoopSettings& loop, Settings& settings, float factor,
                         LoopProblem& problem, std::ostream& err) {
  RunReport report(io, problem, loop, err);
  StageObserver stage(report, loop.errtrm, loop.maxit);
  for (int n = 1;; ++n) {
    stage.begin(n == 1);
    LoopSettings s = loop;
    s.maxit = loop.maxit - stage.last_iter();
    say(io, {"tau auto: stage ", n, " tau = ", settings.tau});
    const LoopEnd end = optimise(s, problem, stage);
    const bool out_of_reach = end == LoopEnd::NameFailed && stage.ended();
    // No descent or no curvature at one tau: its minimum is reached.
    const bool at_minimum = end == LoopEnd::NoDescent || end == LoopEnd::NoCurvature;
    if (end != LoopEnd::Stopped && !out_of_reach && !at_minimum) return end;
    const char* why = stage.final_stop() ? (stage.rms() <= loop.errtrm ? "target reached" : "iteration limit")
                      : out_of_reach     ? "target out of reach"
                                         : "stalled";
    say(io, {"tau auto: tau = ", settings.tau, " updates = ", stage.updates(), " rms = ", stage.rms(),
             " (", why, ")"});
    const bool last = stage.final_stop() || n == kTauStages || stage.last_iter() >= loop.maxit;
    if (last) {
      std::cout.flush();
      err << "vqn2di: tau auto: final tau " << settings.tau << " after " << n << " stage"
          << (n == 1 ? "" : "s") << ", rms " << std::fixed << std::setprecision(3) << stage.rms()
          << std::defaultfloat << " (target " << loop.errtrm << ")\n";
      return LoopEnd::Stopped;
    }
    settings.tau /= factor;
  }
}

}  // namespace vqn2di
