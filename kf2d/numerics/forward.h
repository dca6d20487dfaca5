#pragma once
// One whole forward pass (assembly, solution, receiver responses) for a
// frequency and a mode, as the driver's frequency / mode-pass loop calls it,
// and a complete forward calculation of a model for tests and benchmarks.

#include <vector>

#include "kf2d/numerics/fem_pass.h"
#include "kf2d/numerics/model.h"
#include "kf2d/numerics/receivers.h"

namespace kf2d {

// Working state of the forward calculation, reused from pass to pass.
struct ForwardWork {
  FemPass pass;
  ReceiverState receivers;
  std::vector<ReceiverRecord> records;  // listing values of the last pass
};

// Number of mode passes per frequency for the deck mode IDX0.
inline int pass_count(int IDX0) { return IDX0 == 1 ? 2 : 1; }

// Pass IPASS of frequency IF: solves the mode and fills the responses of
// every receiver for IF.  work.pass.IDX is the mode solved (2 TE, 3 TM).
void forward_pass(const MeshModel& m, const EdgeLayerings& edges, int IDX0, int IPASS, int IF,
                  ForwardWork& work, Responses& resp);

// Every pass of every frequency of the model (resp sized NFREQ x NRC).
void forward_model(const MeshModel& m, const EdgeLayerings& edges, ForwardWork& work,
                   Responses& resp);

}  // namespace kf2d
