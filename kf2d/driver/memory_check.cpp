#include "kf2d/driver/memory_check.h"

#include "cmdline/memory.h"
#include "kf2d/driver/input_error.h"
#include "kf2d/numerics/memory_estimate.h"

namespace kf2d {

void check_memory(const RunContext& ctx) {
  const MeshModel& m = ctx.model;
  DeckSize size;
  size.NODEY = m.NODEY;
  size.NODEZ = m.NODEZ;
  size.NAIR = m.NAIR;
  size.IDX = m.IDX;
  size.NEXEC = m.NEXEC;
  size.NFREQ = m.NFREQ;
  size.NRC = m.NRC;
  size.NMED = ctx.media.NMED;
  const std::string refusal = cmdline::memory_refusal(estimate_bytes(size));
  if (!refusal.empty())
    throw InputError("in2dmt: " + std::to_string(m.NODEY) + " x " + std::to_string(m.NODEZ) +
                     " nodes: " + refusal);
}

}  // namespace kf2d
