// The pieces of the damped least-squares iteration: snapshot names and
// files, acceptance and rejection with the scratch copy of the normal
// equations, the Marquardt doubling and its stop, the step limits, the
// model refresh, the final report and pt2dmt.  Record images come from
// gfortran writing the same layouts; limits are worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "inversion_fixture.h"
#include "kf2d/driver/formats/snapshot.h"
#include "textio/layout.h"

namespace kf2d {
namespace {

namespace fs = std::filesystem;
using test::InversionFixture;

// Pairs an iteration number with the snapshot name it must give. The cases show the name carries
// ITER - 1, padded to three digits and widened past 999, so that 1001 gives KFITER1000.RIT.
struct NameCase {
  int iter;
  const char* name;
};

class SnapshotName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SnapshotName, IsIterMinusOneInThreeDigits) {
  EXPECT_EQ(snapshot_name(GetParam().iter), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Inversion, SnapshotName,
                         ::testing::Values(NameCase{1, "KFITER000.RIT"}, NameCase{10, "KFITER009.RIT"},
                                           NameCase{12, "KFITER011.RIT"}, NameCase{100, "KFITER099.RIT"},
                                           NameCase{101, "KFITER100.RIT"},
                                           NameCase{1000, "KFITER999.RIT"},
                                           NameCase{1001, "KFITER1000.RIT"}));

// GNM of two parameters with recognisable entries.
void fill_normal(NormalEquations& ne, double base) {
  // Column 0 is included because update_parameters reads the step from GNM(p, 0). Each entry shows
  // its place: base 100, column 2, row 1 gives 121.
  for (int c = 0; c <= ne.NMED; ++c)
    for (int p = 1; p <= ne.NMED; ++p) ne.GNM(p, c) = base + 10.0 * c + p;
}

// Every station and frequency gets its own value v = base + f + 0.25 * ir. With base 10, RXY(2, 1)
// is 12.25, and KZY(1, 2) is {11.5 + 4, 11.5 + 5} = {15.5, 16.5}. The rejection test checks these
// numbers.
void fill_responses(Responses& r, float base) {
  for (int f = 1; f <= 2; ++f)
    for (int ir = 1; ir <= 2; ++ir) {
      const float v = base + f + 0.25f * ir;
      r.RXY(f, ir) = v;
      r.PXY(f, ir) = v + 1;
      r.RYX(f, ir) = v + 2;
      r.PYX(f, ir) = v + 3;
      r.KZY(f, ir) = {v + 4, v + 5};
      r.KTM(f, ir) = {v + 6, v + 7};
    }
}

using Inversion = InversionFixture;

// write_snapshot with iteration 3 writes KFITER002.RIT. SIGM 0.02 and 0.005 give the 50 and 200
// ohm-m of the free media.
TEST_F(Inversion, SnapshotHoldsRowsMediaAndTables) {
  fill_responses(ctx.responses, 50.0f);
  // Marked as evaluated so that the tables carry computed columns. Without it only the observed
  // columns are written, as the test without iterations shows.
  ctx.iteration.evaluated = true;
  ctx.media.SIGM(1) = 0.02f;
  ctx.media.SIGM(2) = 0.005f;
  write_snapshot(ctx.units, 3, ctx.rows, ctx.media,
                 TableView{ctx.model, ctx.control, ctx.observed, ctx.responses, true});
  const auto lines = testing::read_lines("KFITER002.RIT");
  using textio::format_free;
  // Free media at SIGM (50 and 200 ohm-m), the fixed one at RHOM (10).
  const std::vector<std::string> expected{
      format_free({2, 3}),
      format_free({1, 2, 0.0f}),
      format_free({1, 3, 4}),
      format_free({50.0f, 10.0f}),
      format_free({2, 1, 500.0f * 0.001f}),
      format_free({1, 4}),
      format_free({200.0f}),
      format_free({1500.0f * 0.001f})};
  ASSERT_GT(lines.size(), expected.size() + 3);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << i;
  EXPECT_EQ(lines[10], "          OBSERVED AND COMPUTED MT RESPONSES");
  EXPECT_EQ(lines[12], "          TE MODE APPARENT RESISTIVITY");
  // For the last station and frequency, 53.50 is PXY(2, 2) = 50 + 2 + 0.5 + 1, and -8.50 is the
  // observed 45 minus it.
  EXPECT_EQ(lines.back(), "  2   4   1000.0   2  1.000E+01      45.00       2.00      53.50      -8.50");
}

// RMSERR 3 is above DESRMS 1 and ITER 1 is below MAXIT 3, so the model is accepted and the loop
// goes on. P, the misfit and the responses become the accepted state, and GNM is copied to the
// scratch unit.
TEST_F(Inversion, AcceptedModelBecomesTheAcceptedStateWithAScratchCopy) {
  fill_responses(ctx.responses, 10.0f);
  fill_normal(ctx.normal, 100.0);
  ctx.media.P(1) = 2.2f;
  ctx.iteration.misfit.RMSERR = 3.0f;
  ctx.iteration.misfit.OBJFUN = 40.0f;
  ctx.run.NEDWN = 1;
  EXPECT_FALSE(conclude_model(ctx));
  EXPECT_TRUE(fs::exists("KFITER000.RIT"));
  EXPECT_FLOAT_EQ(ctx.media.P0(1), 2.2f);
  EXPECT_FLOAT_EQ(ctx.iteration.misfit.PRVRMS, 3.0f);
  EXPECT_FLOAT_EQ(ctx.iteration.misfit.PRVOBJ, 40.0f);
  EXPECT_EQ(ctx.iteration.saved.RXY(2, 2), ctx.responses.RXY(2, 2));
  EXPECT_EQ(ctx.iteration.saved.KZY(1, 2), ctx.responses.KZY(1, 2));
  // Sized for the fixture's two free media before the scratch copy is read back.
  NormalEquations copy;
  size_normal_equations(copy, 2);
  restore_normal_equations(ctx.units, copy);
  for (int c = 0; c <= 2; ++c)
    for (int p = 1; p <= 2; ++p) EXPECT_EQ(copy.GNM(p, c), ctx.normal.GNM(p, c));
}

// ITER 1 is accepted at RMSERR 3. The ITER 2 trial at 3.5 is then worse, so every conclude_model
// call rejects it.
TEST_F(Inversion, RejectedModelReturnsToTheAcceptedOneAndDoublesFmrq) {
  fill_responses(ctx.responses, 10.0f);
  fill_normal(ctx.normal, 100.0);
  ctx.iteration.misfit.RMSERR = 3.0f;
  ctx.iteration.misfit.OBJFUN = 40.0f;
  ASSERT_FALSE(conclude_model(ctx));  // ITER 1 accepted

  // A worse trial model at ITER 2, whose passes overwrote GNM.
  ctx.run.ITER = 2;
  ctx.media.P(1) = 1.8f;
  fill_responses(ctx.responses, 70.0f);
  // KTM is not part of the saved responses, so after the restore it still holds this trial value.
  const cfloat ktm = ctx.responses.KTM(1, 1);
  fill_normal(ctx.normal, -5.0);
  ctx.iteration.misfit.RMSERR = 3.5f;
  ctx.iteration.misfit.OBJFUN = 90.0f;
  ctx.run.NEDWN = 0;
  // Two rejections in a row double FMRQ from the fixture's 0.5 to 1 and then to 2. Each one
  // restores the same accepted state from the scratch copy.
  for (int retry = 1; retry <= 2; ++retry) {
    EXPECT_FALSE(conclude_model(ctx));
    EXPECT_FLOAT_EQ(ctx.control.FMRQ, retry == 1 ? 1.0f : 2.0f);
    EXPECT_FLOAT_EQ(ctx.media.P(1), ctx.media.P0(1));
    EXPECT_FLOAT_EQ(ctx.iteration.misfit.RMSERR, 3.0f);
    EXPECT_FLOAT_EQ(ctx.iteration.misfit.OBJFUN, 40.0f);
    EXPECT_FLOAT_EQ(ctx.responses.RXY(2, 1), 12.25f);
    EXPECT_EQ(ctx.responses.KZY(1, 2), (cfloat{15.5f, 16.5f}));
    EXPECT_EQ(ctx.responses.KTM(1, 1), ktm);  // no saved copy
    for (int c = 0; c <= 2; ++c)
      for (int p = 1; p <= 2; ++p) EXPECT_EQ(ctx.normal.GNM(p, c), 100.0 + 10.0 * c + p);
    fill_normal(ctx.normal, -7.0);  // the damped step destroys GNM again
  }
  // A rejected trial leaves no snapshot for its iteration.
  EXPECT_FALSE(fs::exists("KFITER001.RIT"));
}

// FMRQ 40 is doubled, but a rejection at 80 ends the loop and leaves FMRQ as it is. The limit
// therefore lies at or above 40 and below 80. MAXIT 5 keeps ITER 3 from being the last iteration,
// so only FMRQ ends the loop.
TEST_F(Inversion, RejectionAboveTheFmrqLimitEndsTheLoop) {
  fill_normal(ctx.normal, 1.0);
  ctx.iteration.misfit.RMSERR = 3.0f;
  ASSERT_FALSE(conclude_model(ctx));
  ctx.run.ITER = 2;
  ctx.run.NEDWN = 0;
  ctx.control.FMRQ = 40.0f;  // not above the limit: doubled
  EXPECT_FALSE(conclude_model(ctx));
  EXPECT_FLOAT_EQ(ctx.control.FMRQ, 80.0f);
  ctx.run.ITER = 3;
  ctx.run.MAXIT = 5;
  EXPECT_TRUE(conclude_model(ctx));
  EXPECT_FLOAT_EQ(ctx.control.FMRQ, 80.0f);
}

// The loop also ends when RMSERR equals DESRMS, and the accepted model still gets its snapshot.
TEST_F(Inversion, DesiredRmsOrLastIterationEndsTheLoop) {
  ctx.iteration.misfit.RMSERR = 1.0f;  // equal to DESRMS
  EXPECT_TRUE(conclude_model(ctx));
  EXPECT_TRUE(fs::exists("KFITER000.RIT"));

  ctx.iteration.misfit.RMSERR = 2.0f;
  ctx.run.ITER = 3;  // = MAXIT: no scratch copy is written
  // The scratch unit is opened afresh, so the restore below can find only what the second call
  // writes. Its Stop shows that a last iteration writes no copy.
  ctx.units.open(kUnitNormal, "", textio::Role::Scratch);
  EXPECT_TRUE(conclude_model(ctx));
  NormalEquations copy;
  size_normal_equations(copy, 2);
  EXPECT_THROW(restore_normal_equations(ctx.units, copy), textio::Stop);
}

// One free parameter, its computed step, its reference value, the bounds, and the P expected after
// the update.
struct LimitCase {
  float P, step, PREF, PMIN, PMAX, expected;
};

class StepLimits : public ::testing::TestWithParam<LimitCase> {};

// The step is placed in GNM(1, 0). SIGM must follow P as 10^-P.
TEST_P(StepLimits, ClipBoundsAndDecadeFloor) {
  const LimitCase c = GetParam();
  InversionControl ctl;
  ctl.PMIN = c.PMIN;
  ctl.PMAX = c.PMAX;
  Media md;
  size_free_media(md, 1);
  md.P(1) = c.P;
  md.PREF(1) = c.PREF;
  NormalEquations ne;
  size_normal_equations(ne, 1);
  ne.GNM(1, 0) = c.step;
  update_parameters(ctl, ne, md);
  EXPECT_FLOAT_EQ(md.P(1), c.expected);
  EXPECT_FLOAT_EQ(md.SIGM(1), std::pow(10.0f, -c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Inversion, StepLimits,
    ::testing::Values(LimitCase{1.0f, 0.5f, 1.0f, -1.0f, 4.0f, 1.2f},    // +0.5 -> +0.2
                      LimitCase{1.0f, -0.5f, 1.0f, -1.0f, 4.0f, 0.8f},   // -0.5 -> -0.2
                      LimitCase{1.0f, 0.125f, 1.0f, -1.0f, 4.0f, 1.125f},
                      LimitCase{0.1f, -0.2f, 0.0f, 0.0f, 4.0f, 0.0f},    // PMIN
                      LimitCase{3.9f, 0.2f, 4.0f, -1.0f, 4.0f, 4.0f},    // PMAX
                      // 1.4 is 3.6 decades below PREF = 5: lifted to 2.0,
                      // above PMAX = 1.5.
                      LimitCase{1.6f, -0.2f, 5.0f, -1.0f, 1.5f, 2.0f}));

// Free medium 1 fills the first two columns of surface row 11 and free medium 3 fills the rows
// below. Column 3 of row 11 keeps the fixed 0.1.
TEST_F(Inversion, RefreshSetsFreeMediaAndEdgeLayers) {
  ctx.media.SIGM(1) = 0.05f;
  ctx.media.SIGM(2) = 0.002f;
  refresh_model(ctx.media, ctx.model, ctx.edges);
  const MeshModel& m = ctx.model;
  for (int t = 1; t <= 4; ++t) {
    EXPECT_EQ(m.SIGE(11, t, 1), 0.05f);
    EXPECT_EQ(m.SIGE(11, t, 2), 0.05f);
    EXPECT_EQ(m.SIGE(11, t, 3), 0.1f);  // fixed medium
    EXPECT_EQ(m.SIGE(12, t, 4), 0.002f);
    EXPECT_EQ(m.SIGE(13, t, 1), 0.002f);
    EXPECT_EQ(m.SIGE(5, t, 1), SIGAIR);  // air
  }
  // The edge layerings follow the new values: left 1/0.05 = 20 and 1/0.002 = 500 ohm-m, and right
  // the fixed 1/0.1 = 10 ohm-m on top.
  EXPECT_FLOAT_EQ(ctx.edges.RHOL(1, 1), 20.0f);
  EXPECT_FLOAT_EQ(ctx.edges.RHOL(2, 1), 500.0f);
  EXPECT_FLOAT_EQ(ctx.edges.RHOL(1, 2), 10.0f);
  EXPECT_FLOAT_EQ(ctx.edges.RHOL(3, 2), 500.0f);
}

// RHOM 0.02 and 0.005 are written as 50 and 200 ohm-m, and the fixed medium as 10.
TEST_F(Inversion, FinalReportAndResponseFile) {
  ctx.media.RHOM(1) = 0.02f;
  ctx.media.RHOM(3) = 0.005f;
  write_final_report(ctx.units, ctx.model, ctx.rows, ctx.media);
  ctx.responses.RXY(1, 1) = 123.4f;
  ctx.responses.PXY(1, 1) = 45.25f;
  ctx.responses.RYX(1, 1) = 0.5f;
  ctx.responses.PYX(1, 1) = -135.5f;
  ctx.responses.KZY(1, 1) = {0.125f, -0.0625f};
  ctx.model.FREQ(1) = 1000.0f;
  ctx.model.FREQ(2) = 0.01f;
  write_response_file(ctx.units, ctx.model, ctx.responses);
  EXPECT_EQ(file("ot2dmt"), (std::vector<std::string>{
                                "", "FINAL RESISTIVITIES OF ALL MEDIA, EXCEPT AIR", "", "",
                                "         2         3",
                                "         1         1         2         2     0.000",
                                "    50.000    10.000",
                                "         2         2         1         3     0.500",
                                "   200.000", "     3.500"}));
  const auto pt = testing::read_lines("pt2dmt");
  // pt2dmt holds one header line and four lines for each of the two stations.
  ASSERT_EQ(pt.size(), 1u + 2 * 4);
  EXPECT_EQ(pt[0], "   2   2");
  EXPECT_EQ(pt[1], "   1");
  EXPECT_EQ(pt[2], "   2    -1.000");
  EXPECT_EQ(pt[3], "  0.1234E+03  45.250  0.5000E+00-135.500   0.1250 -0.0625  0.1000E+04");
  // Station 1 at the second frequency has no responses set, so only the frequency, 0.01 written as
  // 0.1000E-01, is non-zero.
  EXPECT_EQ(pt[4], "  0.0000E+00   0.000  0.0000E+00   0.000   0.0000  0.0000  0.1000E-01");
  EXPECT_EQ(pt[5], "   2");
  EXPECT_EQ(pt[6], "   2     1.000");
}

// The report must come from P0, not from the trial. 10^-1.5 and 10^-2.5 become RHOM and SIGE of
// the free media, and 31.623 ohm-m appears in the listing.
TEST_F(Inversion, FinalOutputsDescribeTheAcceptedModelAfterARejectedTrial) {
  // The accepted model has P0; the last trial (rejected) left its SIGE.
  ctx.media.P0(1) = 1.5f;
  ctx.media.P0(2) = 2.5f;
  ctx.media.SIGM(1) = 1.0f;
  ctx.media.SIGM(2) = 1.0f;
  refresh_model(ctx.media, ctx.model, ctx.edges);
  ctx.iteration.evaluated = true;
  final_outputs(ctx);
  const float s1 = std::pow(10.0f, -1.5f), s2 = std::pow(10.0f, -2.5f);
  EXPECT_EQ(ctx.media.RHOM(1), s1);
  EXPECT_EQ(ctx.media.RHOM(3), s2);
  EXPECT_EQ(ctx.model.SIGE(11, 1, 1), s1);
  EXPECT_EQ(ctx.model.SIGE(13, 2, 4), s2);
  ASSERT_TRUE(fs::exists("in2dbn"));
  const auto deck = testing::read_lines("in2dbn");
  // First code record (top sub-triangles of the first earth row): 31.62
  // ohm-m is below sqrt(29.3 * 34.2) = 31.655, hence 29.3 ohm-m, code i;
  // the fixed medium keeps 10 ohm-m, code b.
  EXPECT_EQ(deck[16], "iibb");
  const auto listing = file("ot2dmt");
  EXPECT_EQ(listing[6], "    31.623    10.000");
}

// With MAXIT 0 the first free medium keeps its starting RHOM of 0.01, which is listed as 100
// ohm-m. pt2dmt carries zero responses at 1 Hz.
TEST_F(Inversion, WithoutIterationsTheFinalOutputsShowTheStartingModel) {
  ctx.run.MAXIT = 0;
  final_outputs(ctx);
  const auto listing = file("ot2dmt");
  EXPECT_EQ(listing[6], "   100.000    10.000");
  // Tables without computed values.
  EXPECT_EQ(listing.back(), "  2   4   1000.0   2  1.000E+01      45.00       2.00");
  const auto pt = testing::read_lines("pt2dmt");
  EXPECT_EQ(pt[3], "  0.0000E+00   0.000  0.0000E+00   0.000   0.0000  0.0000  0.1000E+01");
}

}  // namespace
}  // namespace kf2d
