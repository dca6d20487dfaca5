#pragma once
// The reports of the NLCG loop on the screen and the run log, the rms log
// line and the iteration file of every accepted model: the observer of a
// run's optimiser.

#include <ostream>

#include "vqn2di/driver/io.h"
#include "vqn2di/driver/nlcg.h"

namespace vqn2di {

class RunReport final : public LoopObserver {
 public:
  // `err` gets, when a stop test ends the loop, which one did (the
  // specified message does not say whether the limit of iterations or the
  // target rms was reached) and the outputs' summary of the stations.
  RunReport(RunIo& io, IterationOutputs& outputs, const LoopSettings& settings, std::ostream& err)
      : io_(io), outputs_(outputs), settings_(settings), err_(err) {}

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
  const LoopSettings& settings_;
  std::ostream& err_;
  int iter_ = 0;       // the last accepted iteration
  float rms_ = 0.0f;   // and its rms
};

// The line on the error stream that says which stop test ended the run
// after accepted iteration `iter` with its rms.
std::string stop_reason(const StopFlags& why, int iter, float rms, int maxit, float errtrm);

}  // namespace vqn2di
