#pragma once
// The reports of the NLCG loop on the screen and the run log, the rms log
// line and the iteration file of every accepted model: the observer of a
// run's optimiser.

#include "vqn2di/driver/io.h"
#include "vqn2di/driver/nlcg.h"

namespace vqn2di {

class RunReport final : public LoopObserver {
 public:
  RunReport(RunIo& io, IterationOutputs& outputs) : io_(io), outputs_(outputs) {}

  void trial(int iter, int nls) override;
  void trial_objective(const Objective& obj) override;
  void next_trial(float alf, float alfbst) override;
  bool accepted(const AcceptedIteration& it, const Objective& obj, float chi2des) override;
  void stopped(const StopFlags& why) override;
  void new_direction(float alf) override;
  void no_curvature(float c) override;
  // Ends the run with a message naming what is not finite (RunFailed).
  void non_finite(int iter, const std::string& what) override;

 private:
  RunIo& io_;
  IterationOutputs& outputs_;
};

}  // namespace vqn2di
