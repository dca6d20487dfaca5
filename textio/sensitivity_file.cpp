#include "textio/sensitivity_file.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace textio {

namespace {

constexpr const char* kHeading =
    "# cumulative sensitivity: error-weighted sum of |d datum / d log10 rho| over all data, "
    "divided by cell area (m^2)";

}  // namespace

void write_sensitivity_file(const std::string& path, const std::vector<SensitivityLine>& lines) {
  const std::string part = path + ".part";
  {
    std::ofstream out(part);
    out << kHeading << '\n';
    char value[32];
    for (const SensitivityLine& line : lines) {
      for (int w : line.where) out << w << ' ';
      std::snprintf(value, sizeof value, "%.6e", line.value);
      out << value << '\n';
    }
    out.close();
    if (!out) {
      std::remove(part.c_str());
      throw std::runtime_error("cannot write the sensitivity file " + path);
    }
  }
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    throw std::runtime_error("cannot write the sensitivity file " + path);
  }
}

}  // namespace textio
