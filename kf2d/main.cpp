// kf2d: two-dimensional MT finite-element forward modelling and
// damped least-squares inversion over media.
#include "kf2d/driver/run.h"

int main(int argc, char** argv) { return kf2d::run(argc, argv); }
