#pragma once
// Numbers a run computes and then lists, writes or builds on must be finite.
// The input checks keep the deck, the control file and the data within
// ranges where the finite elements and the inversion stay finite; should a
// computed number still overflow or become undefined, the run ends with a
// message naming what became non-finite (frequency, mode, receiver or
// medium) instead of writing it as a result.  The driver catches
// ComputationFailed like an input error: message on the listing and the
// console, normal end sequence, non-zero exit status.

#include <stdexcept>
#include <string>
#include <vector>

#include "kf2d/numerics/layered.h"
#include "kf2d/numerics/media.h"
#include "kf2d/numerics/model.h"
#include "kf2d/numerics/receivers.h"

namespace kf2d {

class ComputationFailed : public std::runtime_error {
 public:
  explicit ComputationFailed(const std::string& message) : std::runtime_error(message) {}
};

// The responses of a mode pass (IDX 2 TE, 3 TM) at frequency IF of every
// receiver (TE: RXY, PXY, KZY; TM: RYX, PYX, KTM) and, when the pass lists
// them, the four complex field values of its receiver records.
void check_pass_results(int IF, const MeshModel& m, int IDX, const Responses& resp,
                        const std::vector<ReceiverRecord>& records);

// The apparent resistivity and phase of both edge layerings at frequency IF.
void check_edge_responses(int IF, float FREQ, const EdgeResponse& left, const EdgeResponse& right);

// RMSERR and OBJFUN of the model of iteration ITER.
void check_misfit(int ITER, float RMSERR, float OBJFUN);

// The damped step GNM(n, 0) of every free medium n after iteration ITER.
void check_step(int ITER, const Media& md, const NormalEquations& ne);

}  // namespace kf2d
