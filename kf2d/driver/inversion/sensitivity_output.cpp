/*
 * Computes the sensitivity of each free medium for the model in the context and writes it to the
 * sensitivity files. Each frequency runs its passes on a pool worker, which forward-solves the
 * pass, forms sensitivities and adds the pass's rows into the frequency's own sums. The second
 * callback merges a frequency's sums into the totals. The totals are scaled by the medium areas
 * and written one line per medium.
 */
#include "kf2d/driver/inversion/sensitivity_output.h"

#include <stdexcept>
#include <vector>

#include "kf2d/driver/formats/input_error.h"
#include "kf2d/numerics/cumulative_sensitivity.h"
#include "kf2d/numerics/forward.h"
#include "kf2d/numerics/normal_equations.h"
#include "kf2d/numerics/sensitivities.h"
#include "textio/sensitivity_file.h"

namespace kf2d {

void write_sensitivity(RunContext& ctx) {
  const MeshModel& m = ctx.model;
  const RunSettings& run = ctx.run;
  const Media& md = ctx.media;
  const InversionControl& ctl = ctx.control;
  const ObservedData& obs = ctx.observed;
  parallel::Pool& pool = ctx.pool;
  FrequencyWork& fw = ctx.frequencies;
  // There is one set of work tables per pool worker, and they are indexed by the worker number the
  // pool passes in.
  fw.workers.resize(static_cast<size_t>(pool.size()));
  const size_t nmed = static_cast<size_t>(md.NMED > 0 ? md.NMED : 0);
  const int nfreq = m.NFREQ > 0 ? m.NFREQ : 0;
  Responses resp;  // the run's own tables stay as the outputs left them
  size_responses(resp, m.NFREQ, m.NRC);
  // Each frequency has its own sum and square vectors, so workers never write to the same vector.
  std::vector<std::vector<double>> parts(static_cast<size_t>(nfreq), std::vector<double>(nmed));
  std::vector<std::vector<double>> part_squares(static_cast<size_t>(nfreq), std::vector<double>(nmed));
  std::vector<double> sum(nmed, 0.0), squares(nmed, 0.0);
  pool.run(
      nfreq,
      [&](int index, int worker) {
        WorkerTables& w = fw.workers[static_cast<size_t>(worker)];
        const int IF = index + 1;
        PassRows rows;
        for (int IPASS = 1; IPASS <= run.NPASS; ++IPASS) {
          forward_pass(m, ctx.edges, run.IDX0, IPASS, IF, w.forward, resp);
          sensitivities(PassView{m, md, w.forward.pass, w.forward.receivers, resp}, ctl.NIOP,
                        w.sens);
          const PassIndex pi{IF, IPASS, m.NFREQ, run.NPASS, w.forward.pass.IDX};
          // The rows alone are wanted: residuals of zero.
          const std::vector<double> zero(static_cast<size_t>(pass_row_count(pi, ctl, obs)), 0.0);
          pass_rows(pi, w.sens, ctl, obs, zero, md.NMED, rows);
          // The rows of every pass of this frequency are added into its sums and sums of squares.
          add_rows(rows, parts[static_cast<size_t>(index)], part_squares[static_cast<size_t>(index)]);
        }
      },
      [&](int index) {
        // Totals change only in this merge callback, which reads the vectors its frequency's
        // worker filled.
        const std::vector<double>& part = parts[static_cast<size_t>(index)];
        const std::vector<double>& part_sq = part_squares[static_cast<size_t>(index)];
        for (size_t n = 0; n < nmed; ++n) {
          sum[n] += part[n];
          squares[n] += part_sq[n];
        }
      });
  // The sums and sums of squares are both scaled by each medium's area from medium_areas.
  const std::vector<double> area = medium_areas(m, md);
  const std::vector<double> value = per_area(sum, area);
  const std::vector<double> rss = root_per_area(squares, area);
  std::vector<textio::SensitivityLine> lines;
  // Media are numbered from 1 in list order.
  for (size_t n = 0; n < nmed; ++n) lines.push_back({{static_cast<int>(n + 1)}, value[n], rss[n]});
  try {
    textio::write_sensitivity_files(lines);
  } catch (const std::runtime_error& failed) {
    throw InputError(failed.what());
  }
}

}  // namespace kf2d
