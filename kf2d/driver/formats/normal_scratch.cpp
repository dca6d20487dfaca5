/*
 * Saves GNM to unit 12 as NMED + 1 scratch records of NMED doubles each (columns 1..NMED, then
 * column 0) and rewinds the unit. restore_normal_equations reads them back in the same order, so
 * NMED must be the same for both calls.
 */
#include "kf2d/driver/formats/normal_scratch.h"

#include <span>

#include "kf2d/driver/formats/unit_numbers.h"

namespace kf2d {

void save_normal_equations(textio::Units& units, const NormalEquations& ne) {
  const size_t n = static_cast<size_t>(ne.NMED);
  for (int c = 1; c <= ne.NMED; ++c)
    units.write_scratch(kUnitNormal, std::span<const double>(ne.GNM.ptr(1, c), n));
  units.write_scratch(kUnitNormal, std::span<const double>(ne.GNM.ptr(1, 0), n));
  units.rewind(kUnitNormal);
}

void restore_normal_equations(textio::Units& units, NormalEquations& ne) {
  const size_t n = static_cast<size_t>(ne.NMED);
  for (int c = 1; c <= ne.NMED; ++c)
    units.read_scratch(kUnitNormal, std::span<double>(ne.GNM.ptr(1, c), n));
  units.read_scratch(kUnitNormal, std::span<double>(ne.GNM.ptr(1, 0), n));
}

}  // namespace kf2d
