#pragma once
// The files sensitivity.txt and sensitivity_rss.txt of --sensitivity: the
// sensitivities of every earth cell of the final model.

#include "vqn2di/driver/context.h"

namespace vqn2di {

// Writes sensitivity.txt and sensitivity_rss.txt in the current directory for the model in the
// context (the last accepted model at the end of the run): one line
// "ix iz value" per earth cell, column ix and earth row iz (1-based, as in
// the model file), column by column, top to bottom.
void write_sensitivity(RunContext& c);

}  // namespace vqn2di
