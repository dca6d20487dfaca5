/*
 * Reads an optional file of "column name" lines into a map from model column to site name, and
 * turns a column into a label for messages. Unreadable files give an empty map, and faulty lines
 * are warned about and skipped.
 */
#include "vqn2di/driver/site_names.h"

#include <fstream>
#include <sstream>

namespace vqn2di {

std::map<int, std::string> read_site_names(const std::string& path, std::ostream& err) {
  std::map<int, std::string> names;
  std::ifstream in(path);
  // A file that cannot be opened is not an error: no names.
  if (!in) return names;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::istringstream words(line);
    long column = 0;
    std::string name;
    // Blank lines are skipped without a warning but still counted in `number`.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    // The range is checked on the long, so the int cast below cannot overflow.
    const bool numbered = static_cast<bool>(words >> column) && column >= 1 && column <= 1000000;
    std::getline(words, name);
    const auto first = name.find_first_not_of(" \t"), last = name.find_last_not_of(" \t\r");
    // "3  ET088\r" leaves "ET088".
    name = first == std::string::npos ? "" : name.substr(first, last - first + 1);
    if (!numbered || name.empty()) {
      err << "vqn2di: warning: " << path << " line " << number << " \"" << line
          << "\": not \"column name\"; the line is left out\n";
      continue;
    }
    // A repeated column keeps the name of its last line.
    names[static_cast<int>(column)] = name;
  }
  return names;
}

std::string site_label(const std::map<int, std::string>& names, int column) {
  const auto hit = names.find(column);
  const std::string block = "block " + std::to_string(column);
  return hit == names.end() ? block : hit->second + " (" + block + ")";
}

}  // namespace vqn2di
