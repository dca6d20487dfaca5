/*
 * Writes the two sensitivity files by first writing each into a ".part" file beside its target and
 * only then renaming both parts into place. A failure while writing removes any part already made
 * and rethrows. A failed rename removes that part and any part after it before throwing. Each line
 * holds the parameter's location integers, each followed by a blank, then its value.
 */
#include "textio/sensitivity_file.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace textio {

namespace {

constexpr const char* kHeading =
    "# cumulative sensitivity: error-weighted sum of |d datum / d log10 rho| over all data, "
    "divided by cell area (m^2)";
constexpr const char* kRssHeading =
    "# root-sum-square sensitivity: square root of the sum of (d datum / d log10 rho / error)^2 "
    "over all data, divided by cell area (m^2)";

// `path`.part with the heading and one line per parameter of the chosen value.
std::string write_part(const std::string& path, const char* heading,
                       const std::vector<SensitivityLine>& lines, double SensitivityLine::*value) {
  const std::string part = path + ".part";
  std::ofstream out(part);
  out << heading << '\n';
  char text[32];
  for (const SensitivityLine& line : lines) {
    for (int w : line.where) out << w << ' ';
    // "%.6e" gives one digit, the point, six decimals and an exponent, e.g. 1.234568e-05; even
    // -1.797693e+308 takes 14 characters, well inside the buffer.
    std::snprintf(text, sizeof text, "%.6e", line.*value);
    out << text << '\n';
  }
  out.close();
  // Checked after close so that a failure while close flushes the stream is caught too; the
  // incomplete part is removed before the throw.
  if (!out) {
    std::remove(part.c_str());
    throw std::runtime_error("cannot write the sensitivity file " + path);
  }
  return part;
}

}  // namespace

void write_sensitivity_files(const std::vector<SensitivityLine>& lines, const std::string& folder) {
  const std::string prefix = folder.empty() ? "" : folder + "/";
  const std::string paths[2] = {prefix + kSensitivityFile, prefix + kSensitivityRssFile};
  std::string parts[2];
  try {
    parts[0] = write_part(paths[0], kHeading, lines, &SensitivityLine::value);
    parts[1] = write_part(paths[1], kRssHeading, lines, &SensitivityLine::rss);
  } catch (const std::runtime_error&) {
    // Only the first part can be left here, since a throw from the second write_part has already
    // removed its own part.
    if (!parts[0].empty()) std::remove(parts[0].c_str());
    throw;
  }
  // Renames start only when both parts are complete; on a failed rename the loop removes that part
  // and any later one, then throws naming that target.
  for (int k = 0; k < 2; ++k)
    if (std::rename(parts[k].c_str(), paths[k].c_str()) != 0) {
      for (int j = k; j < 2; ++j) std::remove(parts[j].c_str());
      throw std::runtime_error("cannot write the sensitivity file " + paths[k]);
    }
}

}  // namespace textio
