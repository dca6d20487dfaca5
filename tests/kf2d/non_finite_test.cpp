// The last guard of a kf2d run: a computed number that is not finite ends
// the run with a message naming what became non-finite (frequency, mode,
// receiver, edge, iteration, medium) before it is written.  The deck and
// data checks keep ordinary input away from these cases (the end-to-end
// test of an extreme mesh reaches the first through the real program); the
// checks are exercised here on the values they guard.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kf2d/driver/non_finite.h"

namespace kf2d {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

template <class Check>
std::string message_of(Check check) {
  try {
    check();
  } catch (const ComputationFailed& e) {
    return e.what();
  }
  return "";
}

// Two receivers on node columns 4 and 6; frequency IF is 2^(1 - IF) Hz.  Their
// responses and listing records are finite until a case spoils one.
struct Pass {
  Pass() {
    size_frequencies(m, 3);
    for (int IF = 1; IF <= 3; ++IF) m.FREQ(IF) = 2.0f / static_cast<float>(1 << IF);
    size_receivers(m, 2);
    m.IRC(1) = 4;
    m.IRC(2) = 6;
    size_responses(resp, 3, 2);
    records.resize(2);
    for (int ir = 1; ir <= 2; ++ir) {
      records[static_cast<std::size_t>(ir - 1)].ir = ir;
      records[static_cast<std::size_t>(ir - 1)].J = m.IRC(ir);
      for (int IF = 1; IF <= 3; ++IF) {
        resp.RXY(IF, ir) = resp.RYX(IF, ir) = 100.0f;
        resp.PXY(IF, ir) = resp.PYX(IF, ir) = 45.0f;
      }
    }
  }
  MeshModel m;
  Responses resp;
  std::vector<ReceiverRecord> records;
};

TEST(NonFinite, FiniteResultsPass) {
  const Pass p;
  EXPECT_NO_THROW(check_pass_results(1, p.m, 2, p.resp, p.records));
  EXPECT_NO_THROW(check_pass_results(3, p.m, 3, p.resp, {}));
  EXPECT_NO_THROW(check_edge_responses(1, 10.0f, {100.0f, 45.0f}, {10.0f, 45.0f}));
  EXPECT_NO_THROW(check_misfit(3, 1.5f, 20.0f));
}

TEST(NonFinite, ReceiverValueNamesFrequencyModeReceiverAndField) {
  Pass p;
  p.records[1].values[2] = cfloat(0.0f, INFINITY);
  try {
    check_pass_results(3, p.m, 3, p.resp, p.records);
    FAIL() << "accepted";
  } catch (const ComputationFailed& e) {
    EXPECT_EQ(std::string(e.what()).rfind(
                  "frequency 3 (0.25 Hz), TM pass: receiver 2 (node column 6): IM(EZN) is Infinity: "
                  "the computation did not stay finite",
                  0),
              0u)
        << e.what();
  }
  // The responses are checked whether or not the pass lists records.
  p = Pass();
  p.resp.RXY(2, 1) = kNaN;
  EXPECT_EQ(message_of([&] { check_pass_results(2, p.m, 2, p.resp, {}); })
                .rfind("frequency 2 (0.5 Hz), TE pass: receiver 1 (node column 4): the apparent "
                       "resistivity is NaN",
                       0),
            0u);
  EXPECT_NO_THROW(check_pass_results(2, p.m, 3, p.resp, {}));  // TE values are not the TM pass's
  p = Pass();
  p.resp.PYX(1, 2) = -INFINITY;
  EXPECT_THROW(check_pass_results(1, p.m, 3, p.resp, {}), ComputationFailed);
  p = Pass();
  p.resp.KZY(1, 2) = cfloat(kNaN, 0.0f);
  EXPECT_EQ(message_of([&] { check_pass_results(1, p.m, 2, p.resp, {}); })
                .rfind("frequency 1 (1 Hz), TE pass: receiver 2 (node column 6): the real part of "
                       "the tipper is NaN",
                       0),
            0u);
}

TEST(NonFinite, EdgeMisfitAndStepNameWhatFailed) {
  EXPECT_EQ(message_of([] { check_edge_responses(2, 3.0f, {100.0f, 45.0f}, {kNaN, 45.0f}); })
                .rfind("frequency 2 (3 Hz): the right edge layering's apparent resistivity RHA is NaN", 0),
            0u);
  EXPECT_EQ(message_of([] { check_misfit(4, INFINITY, 1.0f); })
                .rfind("iteration 4: RMSERR is Infinity: the computation did not stay finite (the sum "
                       "of the squared residuals overflowed)",
                       0),
            0u);
  EXPECT_EQ(message_of([] { check_misfit(4, 1.0f, kNaN); }).rfind("iteration 4: OBJFUN is NaN", 0), 0u);

  Media md;
  md.NMED = 3;
  md.IDXM.resize({Extent{1, 3}}, 0);
  for (int n = 1; n <= 3; ++n) md.IDXM(n) = n + 4;
  NormalEquations ne;
  size_normal_equations(ne, 3);
  ne.GNM(2, 0) = std::numeric_limits<double>::quiet_NaN();
  try {
    check_step(7, md, ne);
    FAIL() << "accepted";
  } catch (const ComputationFailed& e) {
    EXPECT_EQ(std::string(e.what()).rfind(
                  "iteration 7: the damped step of free medium 2 (medium 6 of the list) is NaN", 0),
              0u)
        << e.what();
    EXPECT_NE(std::string(e.what()).find("class weight is 0"), std::string::npos);
  }
}

}  // namespace
}  // namespace kf2d
