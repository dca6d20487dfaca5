// The run sequence of kf2d: start-stop log, the fixed-name files, the model
// deck and its listing, the edge layerings, the loop over iterations,
// frequencies and mode passes, and the end sequence that every way out of
// the run goes through.
#include "kf2d/driver/run.h"

#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cmdline/options.h"
#include "kf2d/driver/formats/deck.h"
#include "kf2d/driver/formats/deck_listing.h"
#include "kf2d/driver/inversion/evaluation.h"
#include "kf2d/driver/formats/input_error.h"
#include "kf2d/driver/inversion/inversion.h"
#include "kf2d/driver/inversion/inversion_setup.h"
#include "kf2d/driver/memory_check.h"
#include "kf2d/driver/non_finite.h"
#include "kf2d/driver/run_context.h"
#include "kf2d/driver/formats/start_stop_log.h"
#include "kf2d/driver/formats/unit_numbers.h"
#include "kf2d/driver/inversion/sensitivity_output.h"
#include "kf2d/numerics/forward.h"
#include "kf2d/numerics/layered.h"
#include "parallel/thread_count.h"
#include "textio/layout.h"

#if defined(__x86_64__) || defined(__i386__)
#include <pmmintrin.h>
#include <xmmintrin.h>
#endif

namespace kf2d {

namespace {

// How the run ends: both go through the end sequence; the exit status tells
// a script whether the run did what the deck asked.
enum class End { Normal, Error };

// What a step of the run sequence leaves: go on, or go to the end.
enum class Next { Continue, EndNormal, EndError };

// Floating-point exceptions stay masked (the default); results that underflow
// are flushed to zero, and so are denormal operands.
void flush_underflow_to_zero() {
#if defined(__x86_64__) || defined(__i386__)
  _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
  _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
#elif defined(__aarch64__)
  unsigned long fpcr;
  __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
  fpcr |= (1UL << 24);  // FZ
  __asm__ volatile("msr fpcr, %0" : : "r"(fpcr));
#endif
}

// The driver's own files, in this order, before anything is read.  The
// iteration log is written through: its records can be followed while the
// run goes on, and a killed run leaves all it wrote.
void open_run_files(textio::Units& units) {
  units.open(kUnitIterLog, "zhb_ITER_rms.log", textio::Role::CreateOrReplace);
  units.write_through(kUnitIterLog);
  units.open(kUnitDeck, "in2dmt", textio::Role::MustExist);
  units.open(kUnitListing, "ot2dmt", textio::Role::CreateOrReplace);
  units.open(kUnitResponses, "pt2dmt", textio::Role::CreateOrReplace);
  units.open(kUnitNormal, "", textio::Role::Scratch);
}

// The deck, its echo, the geometry, the code table and the code map.  The
// run ends after the NODEZ error record.  With --large the memory of the
// mesh is checked before its tables are sized.
Next read_model_deck(RunContext& ctx) {
  if (!read_deck_start(ctx.units, ctx.model, ctx.options.large)) return Next::EndError;
  if (ctx.options.large) check_memory(ctx);
  read_deck_rest(ctx.units, ctx.model);
  return Next::Continue;
}

// MAXIT and IFAIL, and for an inversion the control file, its checks and
// the settings echo.
Next prepare_control(RunContext& ctx) {
  ctx.run.MAXIT = 1;
  ctx.run.IFAIL = 0;
  if (ctx.model.NEXEC != 2) return Next::Continue;
  switch (prepare_inversion(ctx)) {
    case ControlStep::Ready:
      return Next::Continue;
    case ControlStep::RowsWritten:
      return Next::EndNormal;
    case ControlStep::Failed:
      break;
  }
  return Next::EndError;
}

// The edge layerings, listed unless an inversion iterates.
void edge_layerings(RunContext& ctx) {
  build_edge_layerings(ctx.model, ctx.edges);
  if (ctx.model.NEXEC != 2 || ctx.run.MAXIT == 1) write_edge_layerings(ctx.units, ctx.edges);
}

// The deck mode is kept as IDX0; it sets the passes per frequency.
// The response tables are sized for the frequencies and receivers of the run.
void prepare_passes(RunContext& ctx) {
  RunSettings& run = ctx.run;
  run.IDX0 = ctx.model.IDX;
  run.NPASS = pass_count(run.IDX0);
  run.ITER = 1;
  size_responses(ctx.responses, ctx.model.NFREQ, ctx.model.NRC);
}

// The iteration loop, entered at most MAXIT times.  A run without
// iterations (MAXIT = 1) ends after its one evaluation; an inversion ends
// with the final outputs of its last accepted model.
void iterate(RunContext& ctx) {
  RunSettings& run = ctx.run;
  while (run.ITER <= run.MAXIT) {
    begin_iteration(ctx);
    evaluate_model(ctx);
    if (run.MAXIT == 1) return;
    if (end_iteration(ctx)) break;
  }
  final_outputs(ctx);
}

End run_sequence(RunContext& ctx, const std::vector<std::string>& words) {
  log_start(ctx.units, ctx.log, words, IPY, IPZ);
  open_run_files(ctx.units);
  Next next = read_model_deck(ctx);
  if (next == Next::Continue) {
    std::cout.flush();  // the note follows what the console has shown
    note_deck_size(std::cerr, ctx.log, ctx.model.NODEY, ctx.model.NODEZ, ctx.model.NAIR, IPY, IPZ);
    next = prepare_control(ctx);
  }
  if (next != Next::Continue) return next == Next::EndNormal ? End::Normal : End::Error;
  edge_layerings(ctx);
  if (ctx.model.NEXEC == 0) return End::Normal;
  if (ctx.model.NEXEC == 2) prepare_data(ctx);
  // The media and receivers of an inversion are known: before the
  // sensitivities and the normal equations are sized.  The free media come
  // from the control file whatever the limits of the deck, so every
  // inversion is checked, with --large or not.
  if (ctx.model.NEXEC == 2) check_memory(ctx);
  prepare_passes(ctx);
  if (ctx.model.NEXEC == 2) prepare_iteration(ctx);
  iterate(ctx);
  if (ctx.options.sensitivity && ctx.model.NEXEC == 2) write_sensitivity(ctx);
  return End::Normal;
}

// An error that ends the run: its record goes to the listing (when open) and
// then to the console, like the program's own error records.  A failure to
// write it (the listing's disk full, say) leaves the other copy.
void report_error(textio::Units& units, const std::string& message) {
  static const textio::Layout error("(/,'  ERROR: ',A)");
  for (int unit : {kUnitListing, textio::kConsole}) {
    if (unit == kUnitListing && !units.is_open(unit)) continue;
    try {
      units.write(unit, error, {message});
    } catch (const std::exception&) {
      // Nothing more can be done for this copy of the message.
    }
  }
}

// The end sequence: units 9, 11, 12 and 90 closed in that order, then the end of the
// start-stop log.  Any other unit still open is closed last.
void end_run(RunContext& ctx) {
  for (int unit : {kUnitListing, kUnitResponses, kUnitNormal, kUnitIterLog}) ctx.units.close(unit);
  log_end(ctx.units);
  ctx.units.close_all();
}

const cmdline::ProgramText kProgram{
    "kf2d",
    "usage: kf2d [options] [working-directory start-stop-log [ignored]]\n"
    "\n"
    "Reads in2dmt (and for an inversion i2mtpr and datinmt) in the working\n"
    "directory and writes ot2dmt, pt2dmt and zhb_ITER_rms.log there.  With\n"
    "exactly two or three words kf2d first changes to the working directory\n"
    "(a directory that cannot be entered ends the run with status 1) and\n"
    "appends start and end records to the start-stop log.\n"
    "Options are taken out before the words are counted.\n"};

}  // namespace

int run(int argc, char** argv) {
  const cmdline::Parsed parsed = cmdline::parse(argc, argv);
  if (const int status = cmdline::front(parsed, kProgram, std::cout, std::cerr); status >= 0)
    return status;
  flush_underflow_to_zero();
  const std::vector<std::string>& words = parsed.words;
  RunContext ctx;
  ctx.options = parsed.options;
  ctx.pool = parallel::Pool(parallel::thread_count(ctx.options.threads));
  End end = End::Error;
  try {
    end = run_sequence(ctx, words);
  } catch (const textio::Stop& stop) {
    report_error(ctx.units, stop.what());
  } catch (const InputError& bad) {
    report_error(ctx.units, bad.what());
  } catch (const ComputationFailed& failed) {
    report_error(ctx.units, failed.what());
  } catch (const std::bad_alloc&) {
    report_error(ctx.units, "not enough memory for the tables of this deck");
  } catch (const std::exception& unforeseen) {
    report_error(ctx.units, std::string("internal error: ") + unforeseen.what());
  }
  try {
    end_run(ctx);
  } catch (const textio::Stop& stop) {
    report_error(ctx.units, stop.what());
    end = End::Error;
  }
  return end == End::Normal ? 0 : 1;
}

}  // namespace kf2d
