// Geometry and code table of the model deck, checked against the worked
// examples of the deck description and hand-derived values.
#include "kf2d/driver/mesh_build.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kf2d {
namespace {

// A deck as the driver holds it after reading records 1-8 and scaling the
// widths and heights to metres: `idx` mode, `dy` widths and `dz` earth row
// heights in metres, every earth code `fill`.
MeshModel make_deck(int idx, const std::vector<float>& dy, const std::vector<float>& dz,
                    char fill = '1', int nref = 1) {
  MeshModel m;
  m.IDX = idx;
  m.NAIR = (idx == 1 || idx == 2) ? NAIR_TE : 0;
  m.NSURF = m.NAIR + 1;
  m.NODEY = static_cast<int>(dy.size()) + 1;
  m.NODEZ = static_cast<int>(dz.size()) + 1 + m.NAIR;
  m.NRES = 1;
  m.NREF = nref;
  size_mesh_tables(m);
  m.RES(1) = 100.0f;
  for (int j = 1; j <= m.NODEY - 1; ++j) m.DY(j) = dy[j - 1];
  for (int r = 1; r <= static_cast<int>(dz.size()); ++r) m.DZ(m.NAIR + r) = dz[r - 1];
  for (int k = m.NSURF; k <= m.NODEZ - 1; ++k)
    for (int t = 1; t <= 4; ++t)
      for (int j = 1; j <= m.NODEY - 1; ++j) m.CODE(k, t, j) = fill;
  return m;
}

// Ratio q >= 1 with 1 + q + ... + q^9 = s, by Newton's method in double
// precision (independent of the bisection of mesh_geometry).
double newton_ratio(double s) {
  double q = 2.0;
  for (int it = 0; it < 100; ++it) {
    double g = 0.0, dg = 0.0;
    for (int i = 0; i < 10; ++i) {
      g += std::pow(q, i);
      if (i > 0) dg += i * std::pow(q, i - 1);
    }
    q -= (g - s) / dg;
  }
  return q;
}

TEST(MeshGeometry, HundredKilometreMeshGrowsAirToHalfItsWidth) {
  // 100 km wide, first earth row 1 km: S = 50.
  MeshModel m = make_deck(2, std::vector<float>(10, 10000.0f), {1000.0f, 2000.0f});
  const float q = mesh_geometry(m);
  EXPECT_NEAR(q, 1.3323, 5e-4);
  EXPECT_NEAR(q, newton_ratio(50.0), 2e-4 * q);
  EXPECT_FLOAT_EQ(m.DZ(10), 1000.0f);
  EXPECT_NEAR(m.DZ(1), 13222.0, 10.0);
  double air = 0.0;
  for (int k = 1; k <= 10; ++k) {
    air += m.DZ(k);
    if (k < 10) {
      EXPECT_FLOAT_EQ(m.DZ(k), m.DZ(k + 1) * q);
    }
  }
  EXPECT_NEAR(air, 50000.0, 50.0);
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(m.CODE(k, 3, 4), '0');
  EXPECT_EQ(m.CODE(11, 3, 4), '1');
}

TEST(MeshGeometry, NarrowMeshEndsAtTheUpperBound) {
  // 10 km wide, first row 1 km: S = 5 < 10, no ratio fits; q = 5^0.25.
  MeshModel m = make_deck(1, std::vector<float>(5, 2000.0f), {1000.0f});
  const float q = mesh_geometry(m);
  EXPECT_NEAR(q, 1.4952, 2e-4);
  EXPECT_NEAR(q, std::pow(5.0, 0.25), 2e-4);
  double air = 0.0;
  for (int k = 1; k <= 10; ++k) air += m.DZ(k);
  const double expect = 1000.0 * (std::pow(q, 10) - 1.0) / (q - 1.0);
  EXPECT_NEAR(air, expect, 1.0);
  EXPECT_NEAR(air, 111000.0, 1000.0);
}

TEST(MeshGeometry, CoordinatesAreZeroAtTheReferenceColumn) {
  MeshModel m = make_deck(3, {1000.0f, 2000.0f, 3000.0f}, {500.0f}, '1', 3);
  EXPECT_FLOAT_EQ(mesh_geometry(m), 1.0f);
  EXPECT_FLOAT_EQ(m.Y(1), -3000.0f);
  EXPECT_FLOAT_EQ(m.Y(2), -2000.0f);
  EXPECT_FLOAT_EQ(m.Y(3), 0.0f);
  EXPECT_FLOAT_EQ(m.Y(4), 3000.0f);
}

TEST(CodeTable, TmOnlyDeckHasNoAir) {
  MeshModel m = make_deck(3, {1000.0f, 1000.0f}, {100.0f, 200.0f, 400.0f});
  mesh_geometry(m);
  EXPECT_FALSE(code_table(m).has_value());
  EXPECT_EQ(m.NODEZ, 4);
  EXPECT_FLOAT_EQ(m.Z(1), 0.0f);
  EXPECT_FLOAT_EQ(m.Z(2), 100.0f);
  EXPECT_FLOAT_EQ(m.Z(4), 700.0f);
  EXPECT_FLOAT_EQ(m.DZ(1), 100.0f);
  EXPECT_FLOAT_EQ(m.SIGE(2, 3, 1), 0.01f);
}

TEST(CodeTable, AirDepthsAreNegativeAboveTheSurface) {
  MeshModel m = make_deck(2, std::vector<float>(10, 10000.0f), {1000.0f, 2000.0f});
  mesh_geometry(m);
  code_table(m);
  EXPECT_FLOAT_EQ(m.Z(11), 0.0f);
  EXPECT_FLOAT_EQ(m.Z(10), -1000.0f);
  EXPECT_FLOAT_EQ(m.Z(13), 3000.0f);
  EXPECT_NEAR(m.Z(1), -50000.0, 50.0);
  EXPECT_EQ(m.ICODE(1, 1, 1), 0);
  EXPECT_FLOAT_EQ(m.SIGE(5, 2, 3), SIGAIR);
}

TEST(CodeTable, SixtyFirstResistivityIsSeaWater) {
  MeshModel m = make_deck(3, {1000.0f}, {100.0f, 100.0f});
  m.NRES = 61;
  for (int i = 1; i <= 61; ++i) m.RES(i) = static_cast<float>(i);
  m.CODE(1, 1, 1) = 'Z';
  m.CODE(2, 1, 1) = 'Y';
  mesh_geometry(m);
  EXPECT_FALSE(code_table(m).has_value());
  EXPECT_FLOAT_EQ(m.RES(61), SIGSEA);
  EXPECT_FLOAT_EQ(m.RES(0), SIGAIR);
  EXPECT_FLOAT_EQ(m.RES(60), 1.0f / 60.0f);
  EXPECT_EQ(m.ICODE(1, 1, 1), 61);
  EXPECT_FLOAT_EQ(m.SIGE(1, 1, 1), 3.333333f);
  EXPECT_FLOAT_EQ(m.SIGE(2, 1, 1), 1.0f / 60.0f);
}

TEST(CodeTable, ShortCodeRowReadsAsAir) {
  // The driver leaves blanks where a code record was short.
  MeshModel m = make_deck(3, {1000.0f, 1000.0f, 1000.0f}, {100.0f});
  m.CODE(1, 2, 3) = ' ';
  m.CODE(1, 4, 2) = '#';
  mesh_geometry(m);
  code_table(m);
  EXPECT_EQ(m.ICODE(1, 2, 3), 0);
  EXPECT_EQ(m.ICODE(1, 4, 2), 0);
  EXPECT_FLOAT_EQ(m.SIGE(1, 2, 3), SIGAIR);
  EXPECT_EQ(m.ICODE(1, 1, 3), 1);
}

TEST(CodeTable, UnsetResistivityCodeIsReported) {
  MeshModel m = make_deck(3, {1000.0f, 1000.0f}, {100.0f, 100.0f});
  m.CODE(2, 3, 2) = 'c';  // index 12, NRES = 1
  mesh_geometry(m);
  const auto bad = code_table(m);
  ASSERT_TRUE(bad.has_value());
  EXPECT_EQ(bad->k, 2);
  EXPECT_EQ(bad->t, 3);
  EXPECT_EQ(bad->j, 2);
  EXPECT_EQ(bad->code, 'c');
  EXPECT_EQ(bad->index, 12);
  EXPECT_FLOAT_EQ(m.SIGE(2, 3, 2), 0.0f);
}

TEST(CodeTable, KtopCountsAirOrSeaOnBothSidesOfEachColumn) {
  // Five node columns, five earth rows (TE: air rows 1..10, NSURF = 11).
  MeshModel m = make_deck(2, std::vector<float>(4, 1000.0f), std::vector<float>(5, 100.0f));
  const int s = m.NSURF;
  // Column 3: air on both sides down to row NSURF + 2, ground below.
  for (int r = 0; r < 3; ++r) {
    m.CODE(s + r, 4, 2) = '0';
    m.CODE(s + r, 2, 3) = '0';
  }
  // Column 4: sea on both sides in the first row, then sea on one side only.
  m.CODE(s, 4, 3) = 'Z';
  m.CODE(s, 2, 4) = 'Z';
  m.CODE(s + 1, 4, 3) = 'Z';
  // Column 2: air on the left side, sea on the right side: stops at once.
  m.CODE(s, 4, 1) = '0';
  m.CODE(s, 2, 2) = 'Z';
  mesh_geometry(m);
  code_table(m);
  EXPECT_EQ(m.KTOP(2), 0);
  EXPECT_EQ(m.KTOP(3), 3);
  EXPECT_EQ(m.KTOP(4), 1);
  EXPECT_EQ(m.KTOP(1), m.KTOP(2));
  EXPECT_EQ(m.KTOP(5), m.KTOP(4));
}

TEST(CodeTable, KtopStopsAtTheBottomOfAColumnOfAir) {
  MeshModel m = make_deck(3, {1000.0f, 1000.0f}, {100.0f, 100.0f}, '0');
  mesh_geometry(m);
  code_table(m);
  EXPECT_EQ(m.KTOP(2), 2);
  EXPECT_EQ(m.KTOP(1), 2);
  EXPECT_EQ(m.KTOP(3), 2);
}

}  // namespace
}  // namespace kf2d
