#pragma once
// The names of the sites, which vqn2di's own files do not hold: an optional
// text file site_names.txt beside vqn2di_params (mt2d prepare writes it),
// one line "column name" per site (the name is the rest of the line).  They go to the error stream only, beside
// the station blocks the specified console names by column.

#include <map>
#include <ostream>
#include <string>

namespace vqn2di {

inline constexpr const char* kSiteNamesFile = "site_names.txt";

// Model column -> site name, from `path` when it exists (empty otherwise).
// A line that does not hold a column (a whole number from 1) and a name is
// left out with a warning on `err` naming the file, the line and why; a run
// never ends for this file.
std::map<int, std::string> read_site_names(const std::string& path, std::ostream& err);

// "ET088 (block 3)", or "block 3" for a column without a name.
std::string site_label(const std::map<int, std::string>& names, int column);

}  // namespace vqn2di
