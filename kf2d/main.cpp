// kf2d: two-dimensional MT finite-element forward modelling and
// damped least-squares inversion over media.
#include "cmdline/memory_pools.h"
#include "kf2d/driver/run.h"

int main(int argc, char** argv) {
  cmdline::keep_freed_memory(argv);  // may start the program again
  return kf2d::run(argc, argv);
}
