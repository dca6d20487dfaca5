/*
 * Connects the generic NLCG loop to vqn2di's numerics through NumericsLoop. evaluate fills the
 * shared Evaluation in the run context. Gradient, slope, curvature, preconditioner and reports all
 * read that Evaluation, so they describe the last model evaluated. keep_start stores the
 * parameters at the start of a line search in m0_, and set_step builds each trial model from m0_.
 * Warnings gathered in notes_ are written and cleared after each numerics call. The file also
 * computes station and data-type rms misfits, finds the first non-finite value for error messages,
 * and reads the loop settings and solver choice from the options.
 */
#include "vqn2di/driver/loop_problem.h"

#include <cmath>
#include <complex>
#include <iomanip>
#include <ostream>
#include <string>

#include "checks/ranges.h"
#include "vqn2di/driver/site_names.h"
#include "vqn2di/numerics/data_functional.h"

namespace vqn2di {

namespace {

constexpr float kPreconditionerTolerance = 1.0e-6f;

// Adds the misfit of one mode's data at station p.
void add_station_misfit(const DataTables& d, const ModeTable& t,
                        const Array2<std::complex<float>>& calct, int p, float& sum, int& count) {
  // A computed table smaller than nper periods or p stations adds nothing.
  if (calct.rows() < d.nper || calct.cols() < p) return;
  for (int q = 1; q <= d.nper; ++q) {
    // A datum counts only when it is present and its observed real part is nonzero.
    if (t.present(q, p) != 1 || t.raw(q, p).real() == 0.0f) continue;
    const DatumResidual r = datum_residual(t, q, p, calct(q, p));
    // Each datum adds two variance-weighted squared residuals, one per part, and counts 2.
    sum += r.res[0] * r.res[0] / r.var[0] + r.res[1] * r.res[1] / r.var[1];
    count += 2;
  }
}

// Adds the misfit of the tipper data at station p.
void add_station_tipper(const DataTables& d, const Evaluation& ev, int p, float& sum, int& count) {
  if (ev.tipcalc.rows() < d.nper || ev.tipcalc.cols() < p) return;
  for (int q = 1; q <= d.nper; ++q) {
    if (d.tip.present(q, p) != 1) continue;
    const DatumResidual r = tipper_residual(d.tip, q, p, ev.tipcalc(q, p));
    sum += r.res[0] * r.res[0] / r.var[0] + r.res[1] * r.res[1] / r.var[1];
    count += 2;
  }
}

}  // namespace

void write_notices(RunIo& io, Notices& notes) {
  for (const Notice& n : notes) {
    switch (n.kind) {
      case NoticeKind::MismatchedVector:
        // A mismatched vector is reported on the screen only, with its two sizes on a second
        // record.
        say_screen(io, {"mismatched vector and matrix"});
        say_screen(io, {n.a, n.b});
        break;
      case NoticeKind::MismatchedStorage:
        say_screen(io, {"mismatched storage in sprsax"});
        say_log(io, {"mismatched storage in sprsax."});
        break;
      case NoticeKind::NotConverged:
        say(io, {"error not reduced to specified level by ", n.a, " iterations"});
        break;
    }
  }
  // Clearing the list stops the next call from writing the same warnings again.
  notes.clear();
}

float station_rms(const Settings& s, const DataTables& d, const Evaluation& ev, int p) {
  float sum = 0.0f;
  int count = 0;
  if (tm_selected(s.mode)) add_station_misfit(d, d.tm, ev.tmcalct, p, sum, count);
  if (te_selected(s.mode)) add_station_misfit(d, d.te, ev.tecalct, p, sum, count);
  if (te_selected(s.mode) && d.tipper) add_station_tipper(d, ev, p, sum, count);
  // With sum 8 over count 2 the result is sqrt(4) = 2.
  return count == 0 ? 0.0f : std::sqrt(sum / float(count));
}

NumericsLoop::NumericsLoop(RunIo& io, RunContext& context)
    : io_(io), c_(context), params_(context.grid) {
  const int n = c_.model.nparam;
  // Every work vector is sized to the model's parameter count before the first evaluation.
  m0_.assign(n, 0.0f);
  r_.assign(n, 0.0f);
  b_.assign(n, 0.0f);
  w1_.assign(n, 0.0f);
  w2_.assign(n, 0.0f);
}

Objective NumericsLoop::evaluate(int iter, int nls) {
  vqn2di::evaluate(problem(), iter, nls, work_, c_.eval, notes_, c_.pool);
  // The counter counts each call, whether or not the evaluation succeeded.
  ++evaluations_;
  write_notices(io_, notes_);
  const Evaluation& ev = c_.eval;
  return {ev.S1, ev.S2, ev.s3, ev.S};
}

SlopeAndCurvature NumericsLoop::slope_curvature(const RVector& p) {
  const SlopeCurvature sc = vqn2di::slope_curvature(problem(), p, c_.eval, work_, notes_, c_.pool);
  write_notices(io_, notes_);
  // Without the fields of a whole evaluation there is no curvature: the
  // loop treats a zero curvature as no information.
  return {sc.slope, sc.ok ? sc.curvature : 0.0f};
}

float NumericsLoop::slope(const RVector& p) { return rdot(c_.model.nparam, p, c_.eval.g); }

void NumericsLoop::precondition(const RVector& g, RVector& h) {
  const int n = c_.model.nparam;
  if (h.size() != n) h.assign(n, 0.0f);
  // The preconditioner solve reads its right-hand side from b_, so g is copied there first.
  for (int k = 1; k <= n; ++k) b_(k) = g(k);
  // The solve is scaled by lambda0 from the last evaluation.
  problem().regularisation().precondition(b_, h, c_.eval.lambda0, kPreconditionerTolerance, r_,
                                          w1_, w2_, notes_);
  write_notices(io_, notes_);
}

// This must be called before set_step, because every trial is built from m0_.
void NumericsLoop::keep_start() { params_.gather(c_.model.rho, m0_); }

void NumericsLoop::set_step(float alf, const RVector& p) {
  // Each trial is built again from m0_, so trials along one search do not add up.
  params_.scatter_step(m0_, alf, p, c_.model);
  // The slope and curvature along p at the trial come with its evaluation,
  // from each period's factorisation while it is at hand.
  if (solver_kind(c_.options) == SolverKind::Direct) work_.ahead = p;
}

void NumericsLoop::report_stations(RunIo& io) {
  const DataTables& d = c_.data;
  for (int p = 1; p <= d.nsta; ++p) {
    say_records(io, {{"data for block", d.stalst(p)},
                     {"rms error for this location = ", station_rms(c_.settings, d, c_.eval, p)}});
  }
  // The per-type record is written only with tipper data.
  if (d.tipper) say(io, type_rms_record(c_.settings, d, c_.eval));
}

void NumericsLoop::summarise_stations(std::ostream& err) {
  // Without site names this writes nothing at all.
  if (c_.site_names.empty()) return;
  const DataTables& d = c_.data;
  err << "vqn2di: rms misfit of each site for the last accepted model (" << kSiteNamesFile << "):\n";
  for (int p = 1; p <= d.nsta; ++p)
    err << "  " << site_label(c_.site_names, d.stalst(p)) << ": " << std::fixed << std::setprecision(3)
        << station_rms(c_.settings, d, c_.eval, p) << std::defaultfloat << "\n";
}

textio::Values type_rms_record(const Settings& s, const DataTables& d, const Evaluation& ev) {
  auto rms = [](float sum, int count) { return count == 0 ? 0.0f : std::sqrt(sum / float(count)); };
  textio::Values v{"rms error by data type: "};
  // TM comes before TE, and each type's rms runs over all stations.
  for (const bool tm : {true, false}) {
    if (!(tm ? tm_selected(s.mode) : te_selected(s.mode))) continue;
    float sum = 0.0f;
    int count = 0;
    for (int p = 1; p <= d.nsta; ++p)
      add_station_misfit(d, tm ? d.tm : d.te, tm ? ev.tmcalct : ev.tecalct, p, sum, count);
    // A type with no usable datum reports 0.
    v.add(tm ? "TM" : "TE").add(rms(sum, count));
  }
  if (te_selected(s.mode) && d.tipper) {
    float sum = 0.0f;
    int count = 0;
    for (int p = 1; p <= d.nsta; ++p) add_station_tipper(d, ev, p, sum, count);
    v.add("tipper").add(rms(sum, count));
  }
  return v;
}

int NumericsLoop::write_iteration_file(RunIo& io, const AcceptedIteration& it) {
  return vqn2di::write_iteration_file(io, c_.settings, c_.grid, c_.model, c_.data, c_.eval, it);
}

namespace {

// " at period T s, station column c, is ".
std::string at(const DataTables& d, int q, int p) {
  // Builds the text for one datum's position, for example " at period 10 s, station column 3, is
  // ".
  return " at period " + checks::value_text(d.perlst(q)) + " s, station column " +
         std::to_string(d.stalst(p)) + ", is ";
}

// The first computed pair of a mode's data that is not finite.
std::string non_finite_response(const char* mode, const DataTables& d, const ModeTable& t,
                                const Array2<std::complex<float>>& calc) {
  // Stations form the outer loop, so the first non-finite value in station order is reported.
  for (int p = 1; p <= d.nsta; ++p)
    for (int q = 1; q <= d.nper; ++q) {
      if (t.present.rows() < q || t.present.cols() < p || t.present(q, p) != 1 ||
          calc.rows() < q || calc.cols() < p)
        continue;
      const std::complex<float> c = calc(q, p);
      if (std::isfinite(c.real()) && std::isfinite(c.imag())) continue;
      // When both parts are non-finite, the real part is the one reported.
      const bool rho = !std::isfinite(c.real());
      return std::string("the computed ") + mode + (rho ? " apparent resistivity" : " phase") +
             at(d, q, p) + checks::value_text(rho ? c.real() : c.imag());
    }
  return {};
}

// The first computed tipper that is not finite.
std::string non_finite_tipper(const DataTables& d, const Array2<std::complex<float>>& calc) {
  for (int p = 1; p <= d.nsta; ++p)
    for (int q = 1; q <= d.nper; ++q) {
      if (d.tip.present(q, p) != 1 || calc.rows() < q || calc.cols() < p) continue;
      const std::complex<float> c = calc(q, p);
      if (std::isfinite(c.real()) && std::isfinite(c.imag())) continue;
      const bool re = !std::isfinite(c.real());
      return std::string("the computed tipper (") + (re ? "Re" : "Im") + " Tzy)" + at(d, q, p) +
             checks::value_text(re ? c.real() : c.imag());
    }
  return {};
}

}  // namespace

std::string NumericsLoop::non_finite_result() const {
  std::string cell;
  // Only the first bad cell is kept; !(rho > 0) also catches NaN.
  params_.cells([&](int, int j, int i) {
    const float rho = c_.model.rho(j, i);
    if (cell.empty() && (!(rho > 0.0f) || !std::isfinite(rho)))
      cell = "the resistivity of row " + std::to_string(j) + ", column " + std::to_string(i) +
             " is " + checks::value_text(rho);
  });
  // The checks run in a fixed order: resistivity first, then TM, then TE, then tipper. The first
  // hit is returned, and an empty string means everything is finite.
  if (!cell.empty()) return cell;
  const Settings& s = c_.settings;
  const DataTables& d = c_.data;
  if (tm_selected(s.mode))
    if (std::string r = non_finite_response("TM", d, d.tm, c_.eval.tmcalc); !r.empty()) return r;
  if (te_selected(s.mode))
    if (std::string r = non_finite_response("TE", d, d.te, c_.eval.tecalc); !r.empty()) return r;
  if (te_selected(s.mode) && d.tipper) return non_finite_tipper(d, c_.eval.tipcalc);
  return {};
}

SolverKind solver_kind(const cmdline::Options& options) {
  // Any solver name beginning with "direct", including "direct-kept", selects the direct solver.
  return options.solver.rfind("direct", 0) == 0 ? SolverKind::Direct : SolverKind::Pcg;
}

bool keep_factors(const cmdline::Options& options) { return options.solver == "direct-kept"; }

LoopSettings loop_settings(const RunContext& c) {
  LoopSettings s;
  s.maxit = c.settings.maxit;
  s.errtrm = c.settings.errtrm;
  s.nparam = c.model.nparam;
  s.ndata = c.data.ndata;
  s.chi2des = c.data.chi2des;
  // Lazy curvature is chosen only by the exact text "lazy".
  s.lazy_curvature = c.options.line_search == "lazy";
  return s;
}

}  // namespace vqn2di
