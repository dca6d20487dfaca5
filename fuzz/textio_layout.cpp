// Formatted reads of the record library.  The first byte chooses a layout:
// one of the layouts the programs read with (character layouts of titles,
// names and code rows, and numeric fields), or, for the other values, the
// first record of the input parsed as a layout of its own (a malformed one
// is refused with std::invalid_argument).  The variables suit the layout's
// kind; the remaining records are read until they end.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "textio/layout.h"
#include "textio/units.h"

namespace {

struct Fixed {
  const char* layout;
  int cells;     // one-character cells (80A1, 400A1), or
  int length;    // one character variable of this length (0: as long as the text)
  int numbers;   // reals through numeric fields
};

const Fixed kFixed[] = {
    {"(80A1)", 80, 0, 0},   {"(400A1)", 400, 0, 0}, {"(A)", 0, 1, 0},
    {"(A12)", 0, 12, 0},    {"(A100)", 0, 100, 0},  {"(A)", 0, 0, 0},
    {"(2I4,10F10.2)", 0, -1, 12}, {"(10E12.4)", 0, -1, 10}, {"(3F6.2,10I4)", 0, -1, 13},
};
constexpr int kNumFixed = sizeof kFixed / sizeof kFixed[0];

// Variables for a layout: cells, one text, or a mix of numbers whose kinds
// follow the layout's descriptors as far as they suit (the rest are reals).
void read_records(textio::Units& units, const textio::Layout& layout, const Fixed& f) {
  std::vector<char> cells(static_cast<std::size_t>(f.cells), ' ');
  std::string text;
  std::vector<float> reals(static_cast<std::size_t>(f.numbers), 0.0f);
  int integers[13] = {};
  textio::Targets targets;
  if (f.cells > 0) {
    for (char& c : cells) targets.add(textio::Target(&c));
  } else if (f.length >= 0) {
    targets.add(textio::Target(&text, static_cast<std::size_t>(f.length)));
  } else if (layout.text() == "(3F6.2,10I4)") {
    for (int k = 0; k < 3; ++k) targets.add(&reals[static_cast<std::size_t>(k)]);
    for (int& v : integers) targets.add(&v);
  } else if (layout.text() == "(2I4,10F10.2)") {
    targets.add(&integers[0]).add(&integers[1]);
    for (int k = 2; k < f.numbers; ++k) targets.add(&reals[static_cast<std::size_t>(k)]);
  } else {
    for (float& r : reals) targets.add(&r);
  }
  for (;;) units.read(textio::kStdin, layout, targets);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int choice = data[0];
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    if (choice < kNumFixed) {
      std::istringstream input(text);
      textio::Units units(fuzz::null_console(), input);
      read_records(units, textio::Layout(kFixed[choice].layout), kFixed[choice]);
    } else {
      // A layout of its own on the first line; the variables: 8 reals, 8
      // integers or 8 cells, as the choice says.
      const std::size_t eol = text.find('\n');
      const textio::Layout layout(text.substr(0, eol));
      std::istringstream input(eol == std::string::npos ? std::string() : text.substr(eol + 1));
      textio::Units units(fuzz::null_console(), input);
      const Fixed mixes[3] = {{"", 0, -1, 8}, {"", 8, 0, 0}, {"", 0, 0, 0}};
      read_records(units, layout, mixes[choice % 3]);
    }
  } catch (const textio::Stop&) {
  } catch (const std::invalid_argument&) {
    // A malformed layout, or variables that do not suit it: program errors
    // the programs' fixed layouts never make.
  }
  return 0;
}
