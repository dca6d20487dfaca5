#pragma once
// A value of an input file that the program cannot use (an impossible count,
// a column outside the mesh, ...).  The message names the file and the value;
// the driver writes it to the listing and the console and ends the run
// through its normal end with a non-zero exit status.

#include <stdexcept>
#include <string>

namespace kf2d {

class InputError : public std::runtime_error {
 public:
  explicit InputError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace kf2d
