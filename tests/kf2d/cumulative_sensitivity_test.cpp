// The pieces of kf2d's cumulative sensitivity: the absolute row sums and the
// area of each free medium from its sub-triangles, checked by hand.
#include <gtest/gtest.h>

#include <vector>

#include "kf2d/numerics/cumulative_sensitivity.h"

namespace kf2d {
namespace {

TEST(CumulativeSensitivity, AddsAbsoluteAndSquaredWeightedRows) {
  PassRows rows;
  rows.ndp = 3;
  rows.WJ.resize({Extent{1, 3}, Extent{1, 2}});
  const double wj[3][2] = {{1.5, -2.0}, {-0.25, 0.0}, {2.0, 4.0}};
  for (int r = 1; r <= 3; ++r)
    for (int n = 1; n <= 2; ++n) rows.WJ(r, n) = wj[r - 1][n - 1];
  std::vector<double> sum = {1.0, 0.5}, squares = {0.0, 1.0};
  add_rows(rows, sum, squares);
  EXPECT_DOUBLE_EQ(sum[0], 1.0 + 1.5 + 0.25 + 2.0);
  EXPECT_DOUBLE_EQ(sum[1], 0.5 + 2.0 + 0.0 + 4.0);
  EXPECT_DOUBLE_EQ(squares[0], 2.25 + 0.0625 + 4.0);
  EXPECT_DOUBLE_EQ(squares[1], 1.0 + 4.0 + 0.0 + 16.0);
  PassRows none;  // a pass without rows adds nothing
  add_rows(none, sum, squares);
  EXPECT_DOUBLE_EQ(sum[0], 4.75);
  EXPECT_DOUBLE_EQ(squares[1], 21.0);
  const std::vector<double> rss = root_per_area({16.0, 9.0}, {2.0, 0.0});
  EXPECT_DOUBLE_EQ(rss[0], 2.0);
  EXPECT_DOUBLE_EQ(rss[1], 0.0);  // no area
}

TEST(CumulativeSensitivity, AreaOfAMediumCountsItsSubTriangles) {
  // Two element rows (heights 10 and 30 m) by two columns (widths 100 and
  // 300 m).  Free medium 1 (label 4): all of element (1, 1) and the top
  // and left sub-triangles of element (1, 2).  Free medium 2 (label 7):
  // element row 2 except its air sub-triangle (no medium).  Label 5 is a
  // fixed medium.
  MeshModel m;
  m.DY.resize({Extent{1, 2}});
  m.DZ.resize({Extent{1, 2}});
  m.DY(1) = 100.0f;
  m.DY(2) = 300.0f;
  m.DZ(1) = 10.0f;
  m.DZ(2) = 30.0f;
  Media md;
  size_media_labels(md, 3, 3);
  size_free_media(md, 2);
  md.LABF(1) = 4;
  md.LABF(2) = 7;
  for (int t = 1; t <= 4; ++t) {
    md.MEDL(1, t, 1) = 4;
    md.MEDL(1, t, 2) = t <= 2 ? 4 : 5;
    md.MEDL(2, t, 1) = 7;
    md.MEDL(2, t, 2) = 7;
  }
  md.MEDL(2, 1, 2) = NO_MEDIUM;
  const std::vector<double> area = medium_areas(m, md);
  ASSERT_EQ(area.size(), 2u);
  EXPECT_DOUBLE_EQ(area[0], 100.0 * 10.0 + 2 * 0.25 * 300.0 * 10.0);
  EXPECT_DOUBLE_EQ(area[1], 100.0 * 30.0 + 3 * 0.25 * 300.0 * 30.0);
  const std::vector<double> s = per_area({3000.0, 1.0, 5.0}, {2500.0, 0.0});
  ASSERT_EQ(s.size(), 3u);
  EXPECT_DOUBLE_EQ(s[0], 1.2);
  EXPECT_DOUBLE_EQ(s[1], 0.0);  // no area: nothing to divide
  EXPECT_DOUBLE_EQ(s[2], 0.0);
}

}  // namespace
}  // namespace kf2d
