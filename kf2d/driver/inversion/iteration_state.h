#pragma once
// What the damped least-squares iteration of an inversion keeps from model
// to model besides the media and the normal equations: the misfit and the
// responses of the last accepted model.

#include "kf2d/driver/inversion/misfit.h"
#include "kf2d/numerics/model.h"

namespace kf2d {

struct IterationState {
  MisfitState misfit;
  Responses saved;          // RXY, PXY, RYX, PYX, KZY of the last accepted model
  bool evaluated = false;   // the responses hold a computed model
};

}  // namespace kf2d
