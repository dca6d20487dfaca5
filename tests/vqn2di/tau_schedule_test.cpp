// The smoothing weight lowered during the run (--tau auto) over a problem
// whose minimum at every tau is known: S = sum (x - b)^2 / e^2 +
// tau |x|^2 (one datum per parameter), minimised at x = b / (1 + tau e^2).
// The schedule must stop at the first tau of its sequence whose minimum
// fits the target, number the iterations on across the stages and keep
// the limit of iterations over all of them.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "vqn2di/driver/nlcg.h"
#include "vqn2di/driver/tau_schedule.h"

namespace vqn2di {
namespace {

using testing::DriverUnits;
using testing::ScratchDir;

constexpr int kN = 8;
constexpr float kErr = 0.1f;

class Ridge : public LoopProblem {
 public:
  explicit Ridge(const Settings& s) : s_(s), x_(kN, 0.0f), x0_(kN, 0.0f), g_(kN, 0.0f) {}

  static float b(int k) { return 1.0f + 0.5f * float(k % 3); }

  Objective evaluate(int, int) override {
    Objective o;
    for (int k = 1; k <= kN; ++k) {
      const float r = x_(k) - b(k);
      o.S1 += r * r / (kErr * kErr);
      o.S2 += s_.tau * x_(k) * x_(k);
      g_(k) = 2.0f * r / (kErr * kErr) + 2.0f * s_.tau * x_(k);
    }
    o.S = o.S1 + o.S2;
    return o;
  }
  const RVector& gradient() const override { return g_; }
  SlopeAndCurvature slope_curvature(const RVector& p) override {
    float slope = 0.0f, pp = 0.0f;
    for (int k = 1; k <= kN; ++k) {
      slope += p(k) * g_(k);
      pp += p(k) * p(k);
    }
    return {slope, 2.0f * (1.0f / (kErr * kErr) + s_.tau) * pp};
  }
  // The Hessian is a multiple of the identity: one line search reaches the
  // minimum at the stage's tau.
  void precondition(const RVector& g, RVector& h) override { h = g; }
  void keep_start() override { x0_ = x_; }
  void set_step(float alf, const RVector& p) override {
    for (int k = 1; k <= kN; ++k) x_(k) = x0_(k) + alf * p(k);
  }
  void report_stations(RunIo&) override {}
  int write_iteration_file(RunIo&, const AcceptedIteration& it) override {
    files.push_back(it);
    return 0;
  }

  // rms of the minimum at tau.
  static float rms_at(float tau) {
    double s1 = 0.0;
    for (int k = 1; k <= kN; ++k) {
      const double x = b(k) / (1.0 + tau * kErr * kErr);
      s1 += (x - b(k)) * (x - b(k)) / (kErr * kErr);
    }
    return float(std::sqrt(s1 / kN));
  }

  std::vector<AcceptedIteration> files;

 private:
  const Settings& s_;
  RVector x_, x0_, g_;
};

TEST(TauSchedule, OutOfReachWhenTheUpdatesLeftAtThisPaceFallShort) {
  const struct {
    float before, after, target;
    int left;
    bool out;
  } cases[] = {{3.0f, 2.0f, 1.0f, 1, false},    // gains 1, 1 to go, 1 left
               {3.0f, 2.9f, 1.0f, 10, true},    // gains 0.1, 1.9 to go, 10 left
               {3.0f, 2.9f, 1.0f, 20, false},   // ... 20 left
               {2.0f, 1.99f, 1.0f, 200, true},  // gains 0.5 %: stalled
               {2.0f, 2.1f, 1.0f, 50, true}};   // rose
  for (const auto& c : cases)
    EXPECT_EQ(target_out_of_reach(c.before, c.after, c.target, c.left), c.out)
        << c.before << " -> " << c.after << " (target " << c.target << ", " << c.left << " left)";
}

TEST(TauSchedule, StopsAtTheFirstTauWhoseMinimumFitsTheTarget) {
  ScratchDir dir;
  DriverUnits units{dir};
  units.units().open(kRmsLogUnit, dir.file("zhb_ITER_rms.log"), textio::Role::CreateOrReplace);
  Settings settings;
  settings.tau = 800.0f;
  Ridge pb(settings);
  LoopSettings loop;
  loop.maxit = 60;
  loop.errtrm = 1.0f;
  loop.nparam = kN;
  loop.ndata = kN;
  loop.chi2des = float(kN);
  std::ostringstream err;
  EXPECT_EQ(run_tau_schedule(units.io(), loop, settings, 2.0f, pb, err), LoopEnd::Stopped);

  // The sequence 800, 400, 200, ...: the first tau whose minimum fits.
  float expected = 800.0f;
  while (Ridge::rms_at(expected) > loop.errtrm) expected /= 2.0f;
  EXPECT_FLOAT_EQ(settings.tau, expected) << err.str();
  ASSERT_FALSE(pb.files.empty());
  EXPECT_LE(pb.files.back().rms, loop.errtrm);
  EXPECT_LE(pb.files.back().iter, loop.maxit);
  for (std::size_t k = 0; k < pb.files.size(); ++k) EXPECT_EQ(pb.files[k].iter, int(k));
  EXPECT_NE(err.str().find("tau auto: final tau"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace vqn2di
