// vqn2di: two-dimensional MT finite-difference modelling and nonlinear
// conjugate-gradient inversion of every cell.
#include "vqn2di/driver/run.h"

int main(int argc, char** argv) { return vqn2di::run(argc, argv); }
