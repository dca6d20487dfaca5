#pragma once
// The model of kf2d's inversion example (examples/kf2d_inversion/in2dmt),
// read once, for the targets of the files read after the deck.

#include "kf2d/driver/formats/input_error.h"
#include "kf2d/driver/run_context.h"

namespace fuzz {

// The deck of the inversion example, read and checked as a run reads it.
const kf2d::MeshModel& example_model();

// A fresh run context holding a copy of `model`, its console discarded and
// its listing (unit 9) a scratch unit in memory.
struct Kf2dRun {
  explicit Kf2dRun(const kf2d::MeshModel& model);
  kf2d::RunContext ctx;
};

}  // namespace fuzz
