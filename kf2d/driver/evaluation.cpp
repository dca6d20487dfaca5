/*
 * For each frequency, zeroes the receivers' responses and runs every forward pass, writing listing
 * lines as MAXIT and NEXEC select; with NEXEC 2, each pass is handed to after_pass. run.IF and
 * run.IPASS are the loop counters themselves, so routines given ctx can read the current frequency
 * and pass.
 */
#include "kf2d/driver/evaluation.h"

#include "kf2d/driver/inversion.h"
#include "kf2d/driver/pass_listing.h"
#include "kf2d/numerics/forward.h"

namespace kf2d {

namespace {

void clear_responses(Responses& r, int IF, int NRC) {
  for (int ir = 1; ir <= NRC; ++ir) {
    r.RXY(IF, ir) = 0.0f;
    r.PXY(IF, ir) = 0.0f;
    r.RYX(IF, ir) = 0.0f;
    r.PYX(IF, ir) = 0.0f;
    r.KZY(IF, ir) = cfloat{};
    r.KTM(IF, ir) = cfloat{};
  }
}

}  // namespace

void evaluate_model(RunContext& ctx) {
  const MeshModel& m = ctx.model;
  RunSettings& run = ctx.run;
  textio::Units& units = ctx.units;
  ForwardWork& work = ctx.work;
  for (run.IF = 1; run.IF <= m.NFREQ; ++run.IF) {
    if (run.MAXIT == 1) write_frequency_line(units, run.IF, m.NFREQ, m.FREQ(run.IF));
    // Zeroed before the first pass, so nothing from an earlier evaluation remains in this
    // frequency's row.
    clear_responses(ctx.responses, run.IF, m.NRC);
    for (run.IPASS = 1; run.IPASS <= run.NPASS; ++run.IPASS) {
      forward_pass(m, ctx.edges, run.IDX0, run.IPASS, run.IF, work, ctx.responses);
      if (m.NEXEC == 1 && run.IPASS == 1) {
        const EdgeResponse& left = work.pass.EDGE[1];
        const EdgeResponse& right = work.pass.EDGE[2];
        write_edge_lines(units, left.RHA, left.PHA, right.RHA, right.PHA);
      }
      if (m.NEXEC == 1 || run.MAXIT == 1) write_field_header(units, work.pass.IDX);
      if (run.MAXIT == 1) write_receiver_records(units, work.records);
      if (m.NEXEC == 2)
        after_pass(ctx, PassIndex{run.IF, run.IPASS, m.NFREQ, run.NPASS, work.pass.IDX}, work);
    }
  }
}

}  // namespace kf2d
