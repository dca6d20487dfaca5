#pragma once
// What the damped least-squares iteration of an inversion keeps from model
// to model besides the media and the normal equations: the misfit, the
// responses of the last accepted model, and the work tables of the
// sensitivities and of the accumulation of the normal equations.

#include "kf2d/driver/misfit.h"
#include "kf2d/numerics/model.h"
#include "kf2d/numerics/normal_equations.h"
#include "kf2d/numerics/sensitivities.h"

namespace kf2d {

struct IterationState {
  MisfitState misfit;
  Responses saved;          // RXY, PXY, RYX, PYX, KZY of the last accepted model
  bool evaluated = false;   // the responses hold a computed model
  Sensitivities sens;       // Jacobian rows of the current pass
  NormalWork work;          // weighted rows of the current pass
};

}  // namespace kf2d
