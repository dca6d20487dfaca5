#include "vqn2di/driver/run.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "cmdline/options.h"
#include "parallel/thread_count.h"
#include "textio/units.h"
#include "vqn2di/driver/context.h"
#include "vqn2di/driver/data_files.h"
#include "vqn2di/driver/inversion.h"
#include "vqn2di/driver/io.h"
#include "vqn2di/driver/limits.h"
#include "vqn2di/driver/loop_problem.h"
#include "vqn2di/driver/model_file.h"
#include "vqn2di/driver/outputs.h"
#include "vqn2di/driver/sensitivity_output.h"
#include "vqn2di/driver/settings.h"
#include "vqn2di/driver/site_names.h"
#include "vqn2di/driver/solver_choice.h"
#include "vqn2di/driver/station_tables.h"
#include "vqn2di/driver/tipper_file.h"
#include "vqn2di/numerics/roughness.h"

namespace vqn2di {

namespace {

constexpr int kParamUnit = 21;
constexpr int kLogUnit = 22;
constexpr int kScreenUnit = 6;
constexpr int kStdinUnit = 5;
constexpr int kFailure = 1;

// The folder the program runs in, for messages.
std::string here() {
  std::error_code failed;
  const std::filesystem::path folder = std::filesystem::current_path(failed);
  return failed ? std::string("the current folder") : folder.string();
}

// The parameter file that could not be opened, and where it was looked for
// (on the error stream; the console keeps its one record).
void explain_missing_params() {
  std::error_code failed;
  const auto kind = std::filesystem::status("vqn2di_params", failed).type();
  const char* why = kind == std::filesystem::file_type::not_found ? "there is no such file"
                    : kind == std::filesystem::file_type::directory ? "it is a folder"
                                                                    : "it cannot be read";
  std::cerr << "vqn2di: cannot open the parameter file vqn2di_params in the folder " << here() << ": "
            << why << " (vqn2di reads it from the folder it is started in)\n";
}

// Words on the command line are not taken: say so, naming them.
void warn_of_words(const std::vector<std::string>& words) {
  if (words.size() < 2) return;
  std::cerr << "vqn2di: warning: words on the command line are not taken:";
  for (std::size_t i = 1; i < words.size(); ++i) std::cerr << " '" << words[i] << "'";
  std::cerr << " (vqn2di runs in the folder it is started in, " << here() << ")\n";
}

// Sets the three units and opens the parameter file and the run log.
// Returns 0, or -1 after writing why on the console.
int start_up(RunIo& io) {
  io.inp = kParamUnit;
  io.scr = kScreenUnit;
  io.log = kLogUnit;
  if (open_for_reading(io, io.inp, "vqn2di_params") != 0) {
    io.units.write_free(kScreenUnit, {"ERROR OPENING PARAM FILE."});
    explain_missing_params();
    return -1;
  }
  try {
    io.units.open(io.log, "vqn2di.log", textio::Role::Append);
    io.units.write_through(io.log);  // followed while the run goes on; kept if it is killed
  } catch (const textio::Stop&) {
    io.units.write_free(kScreenUnit, {"ERROR OPENING RUNLOG FILE."});
    return -1;
  }
  return 0;
}

// Closes the input unit and the log unit (the screen stays open).
void close_units(RunIo& io) {
  if (io.inp != kStdinUnit) io.units.close(io.inp);
  if (io.log != kScreenUnit) io.units.close(io.log);
  if (io.scr != kScreenUnit) io.units.close(io.scr);
}

// With site names: which site each station block of the console is, on the
// error stream (the specified records name a station by its model column).
void name_station_blocks(const RunContext& c) {
  if (c.site_names.empty()) return;
  std::cout.flush();  // after the block lists the console has shown
  std::cerr << "vqn2di: the station blocks are the sites (" << kSiteNamesFile << "):";
  for (int p = 1; p <= c.data.nsta; ++p)
    std::cerr << (p > 1 ? "," : "") << " " << site_label(c.site_names, c.data.stalst(p));
  std::cerr << "\n";
}

// The model, the data and the tables the inversion works on.
void set_up(RunIo& io, RunContext& c) {
  const Settings& s = c.settings;
  if (tm_selected(s.mode)) read_tm_model(io, s, c.grid, c.model);
  // The tipper needs the field's lateral change in the air: finer air rows.
  const bool fine = c.options.fine_air || !c.options.tipper.empty();
  const AirRows air = fine ? AirRows::fine : AirRows::specified;
  if (te_selected(s.mode)) read_te_model(io, s, c.grid, c.model, air);
  set_up_parameters(io, s, c.grid, c.model);

  if (tm_selected(s.mode)) read_data_file(io, kTM, s.tmfil, s.floortm, c.data.tmfile);
  if (te_selected(s.mode)) read_data_file(io, kTE, s.tefil, s.floorte, c.data.tefile);
  if (tm_selected(s.mode)) map_stations(io, kTM, c.grid.ny, c.data.tmfile);
  if (te_selected(s.mode)) map_stations(io, kTE, c.grid.ny, c.data.tefile);
  build_tables(io, s, c.data);
  c.site_names = read_site_names(kSiteNamesFile, std::cerr);
  name_station_blocks(c);
  if (!c.options.tipper.empty()) read_tipper_file(io, s, c.options.tipper, c.grid, c.data);
  // Before the roughness matrix and the work of the evaluations are sized.
  if (c.options.solver == "auto") {
    std::cout.flush();  // after the records the console has shown
    choose_solver_by_memory(c, std::cerr);
  }
  if (io.large) {
    ProblemSize size = problem_size(s, c.grid, c.model, c.data, c.pool.size());
    if (c.options.solver.rfind("direct", 0) == 0)
      add_direct_factors(c.grid, c.model, keep_factors(c.options), size);
    check_memory(io, estimate_bytes(size));
  }
  rbuild(c.grid, c.model.nparam, c.rough);
  count_data(io, s, c.data);
}

// Every phase of the run up to the end sequence.  Returns the exit status.
int run_phases(RunIo& io, RunContext& c) {
  try {
    // First of all, so that a run that fails later still empties the log.
    io.units.open(kRmsLogUnit, "zhb_ITER_rms.log", textio::Role::CreateOrReplace);
    io.units.write_through(kRmsLogUnit);
    if (start_up(io) != 0) return kFailure;
    read_settings(io, c.settings);
    set_up(io, c);
    say_records(io, {{}, {"starting inversion..."}, {}});
    // A model file name from which no iteration file name can be built is
    // bad input: the run ends after iteration 0 as a failure.  Every other
    // end of the loop is a normal end.
    if (run_inversion(io, c) == LoopEnd::NameFailed) return kFailure;
    if (c.options.sensitivity) write_sensitivity(c);
    return 0;
  } catch (const RunFailed&) {
    return kFailure;  // the message is written
  } catch (const std::exception& error) {
    // A stop of the record layer (missing file, end of file, unreadable
    // text), or anything unforeseen: report it and end as after an error.
    try {
      say(io, {error.what()});
    } catch (const std::exception&) {
      // Nowhere left to report to; the status still tells.
    }
    return kFailure;
  }
}

const cmdline::ProgramText kProgram{
    "vqn2di",
    "usage: vqn2di [options]\n"
    "\n"
    "Runs in the current directory: reads vqn2di_params and the model and data\n"
    "files named there, appends to vqn2di.log, replaces zhb_ITER_rms.log and\n"
    "writes one <model>_NNN.rit file per accepted iteration.  Words other than\n"
    "options are not taken (a warning names them).  With site_names.txt there\n"
    "(\"column name\" lines; mt2d prepare writes it) the error stream names the\n"
    "sites of the station blocks; it always says which test ended the run.\n",
    true, true};

}  // namespace

int run(int argc, char** argv) {
  const cmdline::Parsed parsed = cmdline::parse(argc, argv);
  if (const int status = cmdline::front(parsed, kProgram, std::cout, std::cerr); status >= 0)
    return status;
  if (parsed.options.solver.rfind("direct", 0) == 0 && !direct_solver_available()) {
    std::cerr << "vqn2di: option --solver " << parsed.options.solver << ": this build has no sparse direct solver "
                 "(MUMPS); nothing was run\n";
    return 2;
  }
  warn_of_words(parsed.words);
  textio::Units units;
  RunIo io{units};
  io.large = parsed.options.large;
  RunContext context;
  context.options = parsed.options;
  context.pool = parallel::Pool(parallel::thread_count(context.options.threads));
  const int status = run_phases(io, context);
  // The fields an evaluation leaves for the curvature are kept in memory
  // (the period records): no scratch unit to close.
  close_units(io);
  units.close(kRmsLogUnit);
  units.close_all();
  return status;
}

}  // namespace vqn2di
