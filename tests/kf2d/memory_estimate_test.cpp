// The band solver's int counts: decks whose banded system has more entries
// than an int can count are recognised whatever the machine's memory.
#include <gtest/gtest.h>

#include "kf2d/numerics/memory_estimate.h"

namespace kf2d {
namespace {

TEST(MemoryEstimate, BandBeyondTheIntRangeIsRecognised) {
  const struct {
    int NODEY, NODEZ, IDX;
    bool fits;
  } cases[] = {
      {401, 2300, 1, true},    // 2300 x 401 x 2302 = 2.12e9 entries
      {401, 2400, 1, false},   // 2400 x 401 x 2402 = 2.31e9
      {2, 32700, 3, true},     // 32700 x 2 x 32702 = 2.139e9 <= 2^31 - 1
      {2, 32800, 3, false},    // 32800 x 2 x 32802 = 2.152e9
  };
  for (const auto& c : cases) {
    DeckSize s;
    s.NODEY = c.NODEY;
    s.NODEZ = c.NODEZ;
    s.NAIR = c.IDX == 3 ? 0 : 10;
    s.IDX = c.IDX;
    EXPECT_EQ(band_within_index_range(s), c.fits) << c.NODEY << " x " << c.NODEZ;
  }
}

}  // namespace
}  // namespace kf2d
