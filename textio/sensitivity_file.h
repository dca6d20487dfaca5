#pragma once
// The files that both programs write on request (--sensitivity): for every
// parameter, how strongly the data constrain it.  Each file is a comment
// line naming the quantity, then one line per parameter, the integers that
// locate the parameter followed by its value.
//   sensitivity.txt      the error-weighted sum of |d datum / d log10 rho|
//                        over all data, divided by the parameter's area;
//   sensitivity_rss.txt  the square root of the sum of (d datum / d log10
//                        rho / error)^2 over all data, divided by the area:
//                        integrated over a body, a bound on how many errors
//                        (root-sum-square over the data) a change of its
//                        resistivity by a factor of ten moves the data.

#include <string>
#include <vector>

namespace textio {

struct SensitivityLine {
  std::vector<int> where;  // medium number, or column and row
  double value = 0.0;      // sensitivity.txt
  double rss = 0.0;        // sensitivity_rss.txt
};

inline constexpr const char* kSensitivityFile = "sensitivity.txt";
inline constexpr const char* kSensitivityRssFile = "sensitivity_rss.txt";

// Writes both files into `folder` (empty: the current directory) through
// temporary files renamed at the end, so that a failed write leaves no
// half-written file.  Throws std::runtime_error naming the file when one
// cannot be written.
void write_sensitivity_files(const std::vector<SensitivityLine>& lines, const std::string& folder = "");

}  // namespace textio
