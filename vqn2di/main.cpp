// vqn2di: two-dimensional MT finite-difference modelling and nonlinear
// conjugate-gradient inversion of every cell.
#include "cmdline/memory_pools.h"
#include "vqn2di/driver/run.h"

int main(int argc, char** argv) {
  cmdline::keep_freed_memory(argv);  // may start the program again
  return vqn2di::run(argc, argv);
}
