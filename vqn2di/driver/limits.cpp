/*
 * Builds the text of a run's limit and memory refusals, and counts a problem's sizes for the
 * memory estimate. fail_limit writes the limit's own message and then a line that names the limit,
 * the value found, where it was found and the --large option, and ends the run. problem_size fills
 * a ProblemSize from the grid, the model and the data tables, counting the periods each mode has
 * to solve.
 */
#include "vqn2di/driver/limits.h"

#include "cmdline/memory.h"

namespace vqn2di {

void fail_limit(RunIo& io, const textio::Values& message, const LimitPassed& passed) {
  say(io, message);
  fail(io, {"*** limit: at most " + passed.limit + "; found " + std::to_string(passed.found) +
            " " + passed.where + "; run with --large to size the tables from the input"});
}

std::string named_file(const std::string& what, const std::string& name) {
  return what + " \"" + file_name(name) + "\"";
}

std::string data_files(const Settings& s) {
  // With both modes this gives: in tm data file "a.dat" and te data file "b.dat"; with neither
  // mode it is just "in ".
  std::string text = "in ";
  if (tm_selected(s.mode)) text += named_file("tm data file", s.tmfil);
  if (tm_selected(s.mode) && te_selected(s.mode)) text += " and ";
  if (te_selected(s.mode)) text += named_file("te data file", s.tefil);
  return text;
}

void check_memory(RunIo& io, double bytes) {
  const std::string refusal = cmdline::memory_refusal(bytes);
  // An empty refusal means the estimate fits in the machine's memory.
  if (!refusal.empty()) fail(io, {"*** Error: " + refusal});
}

ProblemSize problem_size(const Settings& s, const Grid& grid, const Model& model,
                         const DataTables& data, int workers) {
  ProblemSize size;
  size.workers = workers;
  size.ny = grid.ny;
  size.nz = grid.nz;
  size.tm = tm_selected(s.mode);
  size.te = te_selected(s.mode);
  // Air rows count only when TE is solved.
  if (size.te) size.nair = grid.nair;
  size.nparam = model.nparam;
  size.nper = data.nper;
  size.nsta = data.nsta;
  for (int q = 1; q <= data.nper; ++q) {
    // used(q) is added as it stands; the size() guards skip any period past the end of a shorter
    // used table.
    if (size.tm && data.tm.used.size() >= q) size.tm_periods += data.tm.used(q);
    if (size.te && data.te.used.size() >= q) {
      // A TE period is solved for its TE or its tipper data.
      const bool tipper = data.tipper && data.tip.used.size() >= q && data.tip.used(q) == 1;
      // A period with tipper data adds exactly 1 whatever its TE used value, because the TE solve
      // is needed either way.
      size.te_periods += tipper ? 1 : data.te.used(q);
    }
  }
  return size;
}

}  // namespace vqn2di
