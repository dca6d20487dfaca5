// Free-format reads of the record library: the first byte of the input
// chooses the variable list (the shapes the programs read: integer counts,
// reals, the parenthesised pairs of vqn2di's data files, complex values
// given as one number, character values, a count followed by that many
// values), the rest is the text, read on unit 5 until it ends.
#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

#include "fuzz/support.h"
#include "textio/units.h"

namespace {

constexpr int kShapes = 8;
constexpr int kLongestCount = 64;  // the programs bound their counts before reading

void read_shape(textio::Units& units, int shape) {
  int i[6] = {};
  float r[8] = {};
  double d[4] = {};
  std::complex<float> cf;
  std::complex<double> cd;
  std::string text, name(12, ' ');
  char letter = ' ';
  switch (shape) {
    case 0:
      units.read_free(textio::kStdin, {&i[0], &i[1], &i[2], &i[3], &i[4], &i[5]});
      return;
    case 1:
      units.read_free(textio::kStdin, {&r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7]});
      return;
    case 2:
      units.read_free(textio::kStdin, {&d[0], &d[1], &d[2], &d[3]});
      return;
    case 3:
      units.read_free(textio::kStdin, {&r[0], textio::Target::pair_only(&cf), &r[1], &r[2]});
      return;
    case 4:
      units.read_free(textio::kStdin, {&cf, &cd, &r[0]});
      return;
    case 5:
      units.read_free(textio::kStdin,
                      {textio::Target(&text, 0), textio::Target(&name, 12), textio::Target(&letter)});
      return;
    case 6: {
      int n = 0;
      float values[kLongestCount] = {};
      units.read_free(textio::kStdin, [&](std::size_t k) -> std::optional<textio::Target> {
        if (k == 0) return textio::Target(&n);
        if (k > static_cast<std::size_t>(n) || k > static_cast<std::size_t>(kLongestCount))
          return std::nullopt;
        return textio::Target(&values[k - 1]);
      });
      return;
    }
    default:
      units.read_free(textio::kStdin, {&i[0], &r[0], textio::Target(&text, 0), &d[0], &i[1]});
      return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int shape = data[0] % kShapes;
  std::istringstream input(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  textio::Units units(fuzz::null_console(), input);
  // Every read takes at least one record: the loop ends with the text.
  try {
    for (;;) read_shape(units, shape);
  } catch (const textio::Stop&) {
  }
  return 0;
}
