#pragma once
// The units of a vqn2di reader under fuzzing: the console discarded, the
// run log not open (echoes go to the screen only), the parameter file on
// unit 21 when a target opens it.

#include "textio/units.h"
#include "vqn2di/driver/io.h"

namespace fuzz {

struct Vqn2diRun {
  Vqn2diRun();
  textio::Units units;
  vqn2di::RunIo io{units};
};

}  // namespace fuzz
