/*
 * Runs the forward calculation. Each pass assembles and solves one mode in the shared work.pass,
 * and then reads the receiver responses out of that solution into resp.
 */
#include "kf2d/numerics/forward.h"

namespace kf2d {

void forward_pass(const MeshModel& m, const EdgeLayerings& edges, int IDX0, int IPASS, int IF,
                  ForwardWork& work, Responses& resp) {
  assemble_pass(m, edges, IDX0, IPASS, IF, work.pass);
  receiver_responses(m, work.pass, work.receivers, resp, work.records);
}

void forward_model(const MeshModel& m, const EdgeLayerings& edges, ForwardWork& work,
                   Responses& resp) {
  size_responses(resp, m.NFREQ, m.NRC);
  // A deck mode of 1 gives two passes per frequency, TE then TM; modes 2 and 3 give one.
  for (int IF = 1; IF <= m.NFREQ; ++IF)
    for (int IPASS = 1; IPASS <= pass_count(m.IDX); ++IPASS)
      forward_pass(m, edges, m.IDX, IPASS, IF, work, resp);
}

}  // namespace kf2d
