#pragma once
// Roughness matrix R over the inversion parameters: the graph Laplacian of
// the parameter cells (R(k,k) = number of neighbours, R(k,l) = -1 for each
// neighbour), held in real general row-indexed storage.

#include "vqn2di/numerics/arrays.h"

namespace vqn2di {

struct Roughness {
  Array1<float> rval;  // values: 1..nparam diagonal, then the off-diagonals
  Array1<int> rind;    // rind(1) = nparam + 2; row ranges, then column numbers
};

}  // namespace vqn2di
