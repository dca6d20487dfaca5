#include "kf2d/driver/memory_check.h"

#include "cmdline/memory.h"
#include "kf2d/driver/input_error.h"
#include "kf2d/numerics/memory_estimate.h"

namespace kf2d {

void check_memory(const RunContext& ctx) {
  const MeshModel& m = ctx.model;
  const std::string refusal =
      cmdline::memory_refusal(estimate_bytes(deck_size(m, ctx.media.NMED)));
  if (!refusal.empty())
    throw InputError("in2dmt: " + std::to_string(m.NODEY) + " x " + std::to_string(m.NODEZ) +
                     " nodes: " + refusal);
}

}  // namespace kf2d
