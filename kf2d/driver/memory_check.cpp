#include "kf2d/driver/memory_check.h"

#include "cmdline/memory.h"
#include "kf2d/driver/formats/input_error.h"
#include "kf2d/numerics/memory_estimate.h"

namespace kf2d {

void check_memory(const RunContext& ctx) {
  const MeshModel& m = ctx.model;
  const DeckSize size = deck_size(m, ctx.media.NMED, ctx.pool.size());
  const std::string refusal = cmdline::memory_refusal(estimate_bytes(size));
  const std::string nodes =
      "in2dmt: " + std::to_string(m.NODEY) + " x " + std::to_string(m.NODEZ) + " nodes: ";
  if (!refusal.empty()) throw InputError(nodes + refusal);
  // The band solver counts equations and band entries in int: a banded
  // system beyond that is refused whatever the machine's memory.
  if (!band_within_index_range(size))
    throw InputError(nodes + "the banded system would hold more than 2^31 entries, beyond what "
                             "the solver can index; use fewer node rows or columns");
}

}  // namespace kf2d
