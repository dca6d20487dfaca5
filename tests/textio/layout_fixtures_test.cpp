// Every layout of the two programs, written with ordinary and awkward values
// and compared with what gfortran prints for the same layout and values.
//
// The expected records are in data/layout_fixtures.txt, derived by
// data/gen_layout_fixtures.py: it writes each case with gfortran 12
// (write(10,"<layout>") v1, v2, ... with every real given by its exact bit
// pattern through TRANSFER) and records the output.  Two fields are adjusted
// where the system deliberately differs from gfortran (nX ending a record is
// written as blanks; no minus sign on a value whose shown digits are all
// zero); the script documents both.
//
// data/rounding_fixtures.txt (from data/gen_rounding_fixtures.py) holds 1200
// random values, many of them decimal numbers ending in 5 close to a halfway
// point, written by gfortran through F and E fields: the rounding of the
// exact binary value must agree digit for digit.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "textio/layout.h"

namespace textio {
namespace {

struct Case {
  int line = 0;
  std::string layout;
  std::string values_text;
  Values values;
  std::vector<std::string> records;
};

Item parse_item(const std::string& token) {
  std::string kind = token.substr(0, 2);
  std::string body = token.substr(2);
  if (kind == "i:") return Item(std::stoll(body));
  if (kind == "a:") return Item(body);
  if (kind == "f:") return Item(std::bit_cast<float>(static_cast<std::uint32_t>(std::stoul(body, nullptr, 16))));
  if (kind == "d:") return Item(std::bit_cast<double>(static_cast<std::uint64_t>(std::stoull(body, nullptr, 16))));
  throw std::runtime_error("bad fixture value " + token);
}

std::vector<Case> load_cases() {
  std::ifstream in(std::string(MT2D_TEST_DATA) + "/layout_fixtures.txt");
  std::vector<Case> cases;
  Case current;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("L ", 0) == 0) {
      current = Case{};
      current.line = number;
      current.layout = line.substr(2);
    } else if (line[0] == 'V') {
      current.values_text = line.substr(1);
      std::istringstream tokens(current.values_text);
      std::string token;
      while (tokens >> token) current.values.add(parse_item(token));
    } else if (line.rfind("R|", 0) == 0 && line.back() == '|') {
      current.records.push_back(line.substr(2, line.size() - 3));
    } else if (line == ".") {
      cases.push_back(current);
    } else {
      throw std::runtime_error("bad fixture line " + std::to_string(number));
    }
  }
  return cases;
}

TEST(LayoutFixtures, EveryLayoutAgreesWithGfortran) {
  std::vector<Case> cases = load_cases();
  ASSERT_GT(cases.size(), 300u);
  int layouts = 0;
  std::string last;
  for (const Case& c : cases) {
    if (c.layout != last) ++layouts;
    last = c.layout;
    std::vector<std::string> got = format_records(Layout(c.layout), c.values);
    EXPECT_EQ(got, c.records) << "fixture line " << c.line << ": " << c.layout << " with" << c.values_text;
  }
  EXPECT_EQ(layouts, 93);
}

TEST(LayoutFixtures, RoundingAgreesWithGfortran) {
  std::ifstream in(std::string(MT2D_TEST_DATA) + "/rounding_fixtures.txt");
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string kind, bits;
    fields >> kind >> bits;
    std::size_t bar = line.find('|');
    std::string layout = line.substr(kind.size() + bits.size() + 2, bar - kind.size() - bits.size() - 2);
    std::string want = line.substr(bar + 1, line.size() - bar - 2);
    Values v{parse_item(kind + ":" + bits)};
    EXPECT_EQ(write_to_string(Layout(layout), v), want) << line;
    ++count;
  }
  EXPECT_EQ(count, 1200);
}

}  // namespace
}  // namespace textio
