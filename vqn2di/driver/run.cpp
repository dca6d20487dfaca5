#include "vqn2di/driver/run.h"

namespace vqn2di {

int run(int /*argc*/, char** /*argv*/) { return 0; }

}  // namespace vqn2di
