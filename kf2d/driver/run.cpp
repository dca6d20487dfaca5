#include "kf2d/driver/run.h"

namespace kf2d {

int run(int /*argc*/, char** /*argv*/) { return 0; }

}  // namespace kf2d
