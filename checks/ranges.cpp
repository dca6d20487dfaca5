/*
 * Turns a rejected value and its range into message text: the value in its shortest exact form,
 * then the range's requirement.
 */
#include "checks/ranges.h"

#include <charconv>
#include <cmath>

namespace checks {

std::string value_text(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

std::string requirement(const Range& range) {
  // Only ranges whose upper bound is FLT_MAX (kFinite, kNonNegative) read "must be"; every other
  // range reads "must lie in".
  return std::string(range.hi == FLT_MAX ? "it must be " : "it must lie in ") + range.text;
}

std::string outside(const std::string& what, float value, const Range& range) {
  return what + " is " + value_text(value) + "; " + requirement(range);
}

}  // namespace checks
