#pragma once
// The file sensitivity.txt that both programs write on request: a comment
// line naming the quantity, then one line per parameter, the integers that
// locate the parameter followed by its value.

#include <string>
#include <vector>

namespace textio {

struct SensitivityLine {
  std::vector<int> where;  // medium number, or column and row
  double value = 0.0;
};

inline constexpr const char* kSensitivityFile = "sensitivity.txt";

// Writes the lines to `path` through a temporary file renamed at the end, so
// that a failed write leaves no half-written file.  Throws std::runtime_error
// naming the file when it cannot be written.
void write_sensitivity_file(const std::string& path, const std::vector<SensitivityLine>& lines);

}  // namespace textio
