#include "vqn2di/driver/iteration_name.h"

#include "textio/layout.h"

namespace vqn2di {

std::size_t mod_position(const std::string& modfil) {
  const std::size_t at = modfil.find(".mod");
  return at == std::string::npos ? 0 : at + 1;
}

std::optional<std::string> iteration_file_name(const std::string& modfil, int iter) {
  const std::size_t pos = mod_position(modfil);
  if (pos < 2) return std::nullopt;
  // The number takes three digits with leading zeros; iterations past 999 keep
  // all their digits, so that every iteration still has a file of its own.
  std::string num;
  if (iter >= 0 && iter <= 999) {
    static const textio::Layout layout_i3("(I3)");
    num = textio::write_to_string(layout_i3, {iter});
    for (char& c : num)
      if (c == ' ') c = '0';
  } else {
    num = std::to_string(iter);
  }
  // The whole base takes part: a name cut to a fixed length could lose its
  // number or suffix and overwrite another iteration's file or another file.
  return modfil.substr(0, pos - 1) + "_" + num + ".rit";
}

}  // namespace vqn2di
