// kf2d's model deck in2dmt: the whole deck read as a run reads it (header,
// NODEZ limit, mesh, receivers, code rows), with its echo, geometry, code
// table, code map and checks, then the edge layerings built from it and
// listed.  The listing goes to a scratch unit in memory.
#include <cstddef>
#include <cstdint>
#include <iostream>

#include "fuzz/kf2d_support.h"
#include "fuzz/support.h"
#include "kf2d/driver/formats/deck.h"
#include "kf2d/driver/formats/deck_listing.h"
#include "kf2d/driver/formats/unit_numbers.h"
#include "kf2d/numerics/layered.h"
#include "textio/units.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::write_input("in2dmt", data, size);
  textio::Units units(fuzz::null_console());
  kf2d::MeshModel model;
  fuzz::refusal_is_an_end<kf2d::InputError>([&] {
    units.open(kf2d::kUnitDeck, "in2dmt", textio::Role::MustExist);
    units.open(kf2d::kUnitListing, "", textio::Role::Scratch);
    if (!kf2d::read_deck_start(units, model, false)) return;
    kf2d::read_deck_rest(units, model);
    kf2d::EdgeLayerings edges;
    kf2d::build_edge_layerings(model, edges);
    kf2d::write_edge_layerings(units, edges);
  });
  return 0;
}
