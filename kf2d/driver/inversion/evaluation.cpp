#include "kf2d/driver/inversion/evaluation.h"

#include <span>

#include "kf2d/driver/inversion/inversion.h"
#include "kf2d/driver/non_finite.h"
#include "kf2d/driver/formats/pass_listing.h"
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

// What the solution of a frequency reads, and the one table it writes: the
// responses, of its own frequency only.
struct FrequencyInputs {
  const MeshModel& m;
  const EdgeLayerings& edges;
  const RunSettings& run;
  const InversionControl& ctl;
  const ObservedData& obs;
  const Media& media;
  const NormalEquations& normal;
  Responses& resp;
  bool sensitivities;  // form each pass's sensitivities and rows
};

// The passes of frequency IF on a worker: solution and responses, the
// listing values, and in an inversion the residuals and, when wanted, the
// rows of the normal equations.
void solve_frequency(const FrequencyInputs& in, int IF, WorkerTables& w, FrequencyResult& out) {
  const MeshModel& m = in.m;
  const RunSettings& run = in.run;
  clear_responses(in.resp, IF, m.NRC);
  for (int IPASS = 1; IPASS <= run.NPASS; ++IPASS) {
    PassResult& r = out.passes[static_cast<size_t>(IPASS - 1)];
    forward_pass(m, in.edges, run.IDX0, IPASS, IF, w.forward, in.resp);
    const FemPass& pass = w.forward.pass;
    r.IDX = pass.IDX;
    r.left_RHA = pass.EDGE[1].RHA;
    r.left_PHA = pass.EDGE[1].PHA;
    r.right_RHA = pass.EDGE[2].RHA;
    r.right_PHA = pass.EDGE[2].PHA;
    if (run.MAXIT == 1) r.records = w.forward.records;
    r.has_rows = false;
    if (m.NEXEC != 2) continue;
    const PassIndex pi{IF, IPASS, m.NFREQ, run.NPASS, r.IDX};
    size_residuals(r.RESID, in.obs.NSD);
    r.NR = form_residuals(pi, MisfitInputs{in.ctl, in.obs, in.resp, in.media, in.normal}, r.RESID);
    if (!in.sensitivities) continue;
    sensitivities(PassView{m, in.media, pass, w.forward.receivers, in.resp}, in.ctl.NIOP, w.sens);
    const std::span<const double> resid(r.RESID.data(), static_cast<size_t>(r.NR));
    r.rows_match = pass_rows(pi, w.sens, in.ctl, in.obs, resid, in.normal.NMED, r.rows);
    r.has_rows = true;
  }
}

// The records of frequency IF in the listing and, in an inversion, the
// misfit of its passes, as the loop over frequencies meets them.
void conclude_frequency(RunContext& ctx, int IF, const FrequencyResult& fr,
                        std::vector<PassIndex>& counted) {
  const MeshModel& m = ctx.model;
  RunSettings& run = ctx.run;
  textio::Units& units = ctx.units;
  run.IF = IF;
  if (run.MAXIT == 1) write_frequency_line(units, IF, m.NFREQ, m.FREQ(IF));
  for (run.IPASS = 1; run.IPASS <= run.NPASS; ++run.IPASS) {
    const PassResult& r = fr.passes[static_cast<size_t>(run.IPASS - 1)];
    if (m.NEXEC == 1 && run.IPASS == 1) {
      check_edge_responses(IF, m.FREQ(IF), {r.left_RHA, r.left_PHA}, {r.right_RHA, r.right_PHA});
      write_edge_lines(units, r.left_RHA, r.left_PHA, r.right_RHA, r.right_PHA);
    }
    check_pass_results(IF, m, r.IDX, ctx.responses, r.records);
    if (m.NEXEC == 1 || run.MAXIT == 1) write_field_header(units, r.IDX);
    if (run.MAXIT == 1) write_receiver_records(units, r.records);
    if (m.NEXEC != 2) continue;
    const PassIndex pi{IF, run.IPASS, m.NFREQ, run.NPASS, r.IDX};
    if (after_pass(ctx, pi, r)) counted.push_back(pi);
  }
}

}  // namespace

void evaluate_model(RunContext& ctx) {
  const MeshModel& m = ctx.model;
  RunSettings& run = ctx.run;
  FrequencyWork& fw = ctx.frequencies;
  parallel::Pool& pool = ctx.pool;
  fw.workers.resize(static_cast<size_t>(pool.size()));
  fw.frequencies.resize(static_cast<size_t>(m.NFREQ > 0 ? m.NFREQ : 0));
  const FrequencyInputs in{m,          ctx.edges, run,          ctx.control,
                           ctx.observed, ctx.media, ctx.normal, ctx.responses,
                           m.NEXEC == 2 && run.NEDWN == 1 && run.ITER < run.MAXIT};
  std::vector<PassIndex> counted;  // passes whose rows join the normal equations
  pool.run(
      m.NFREQ,
      [&](int index, int worker) {
        solve_frequency(in, index + 1, fw.workers[static_cast<size_t>(worker)],
                        fw.frequencies[static_cast<size_t>(index)]);
      },
      [&](int index) {
        conclude_frequency(ctx, index + 1, fw.frequencies[static_cast<size_t>(index)], counted);
      });
  run.IF = m.NFREQ + 1;
  if (m.NEXEC == 2) add_counted_rows(counted, fw, pool, ctx.normal);
}

}  // namespace kf2d
