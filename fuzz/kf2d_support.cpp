/*
 * Builds the shared inputs of the kf2d targets: example_model reads the example deck once into a
 * static model, and Kf2dRun copies that model into a fresh run context whose listing unit is a
 * scratch unit in memory.
 */
#include "fuzz/kf2d_support.h"

#include <iostream>
#include <stdexcept>

#include "fuzz/support.h"
#include "kf2d/driver/formats/deck.h"
#include "kf2d/driver/formats/unit_numbers.h"

namespace fuzz {

const kf2d::MeshModel& example_model() {
  static const kf2d::MeshModel model = [] {
    // The deck is copied from the source tree into the working directory first, because the reader
    // opens it only by its fixed name.
    write_text("in2dmt", source_file("examples/kf2d_inversion/in2dmt"));
    textio::Units units(null_console());
    units.open(kf2d::kUnitDeck, "in2dmt", textio::Role::MustExist);
    units.open(kf2d::kUnitListing, "", textio::Role::Scratch);
    kf2d::MeshModel m;
    if (!kf2d::read_deck_start(units, m, false)) throw std::runtime_error("the example deck is refused");
    kf2d::read_deck_rest(units, m);
    return m;
  }();
  return model;
}

Kf2dRun::Kf2dRun(const kf2d::MeshModel& model) {
  // The run context's units write their console to standard output.
  std::cout.rdbuf(null_console().rdbuf());
  ctx.model = model;
  ctx.units.open(kf2d::kUnitListing, "", textio::Role::Scratch);
}

}  // namespace fuzz
