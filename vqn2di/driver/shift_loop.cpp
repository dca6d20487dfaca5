/*
 * Wraps an inner NumericsLoop so that the conjugate-gradient loop works on vectors holding nparam_
 * model entries followed by the static-shift factors; split cuts such a vector into its two parts.
 * evaluate applies the current factors to the unshifted tables, runs the inner evaluation, adds
 * the shifts' penalty and assembles the combined gradient. Slope, curvature, preconditioning and
 * steps pass the model part to the inner loop and handle the shift part here. set_step moves the
 * factors from the values saved by keep_start, so keep_start must come before the steps of a line
 * search.
 */
#include "vqn2di/driver/shift_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <ostream>

#include "checks/ranges.h"
#include "vqn2di/driver/site_names.h"
#include "vqn2di/numerics/static_shift.h"

namespace vqn2di {

namespace {

constexpr float kShiftRelease = 0.05f;  // the model alone lowering the rms by less: factors free

}  // namespace

ShiftLoop::ShiftLoop(NumericsLoop& inner, RunContext& context, const ShiftPenalty& penalty)
    : inner_(inner),
      ctx_(context),
      penalty_(penalty),
      nparam_(context.model.nparam),
      tm0_(context.data.tm),
      te0_(context.data.te),
      rows_(shift_rows(context.settings, context.data)) {
  // diag_ starts at 1, so precondition never divides by a zero diagonal before the first evaluate
  // fills it.
  const int n = shift_count(context.data.nsta);
  c_.assign(n, 0.0f);
  c0_.assign(n, 0.0f);
  gc_.assign(n, 0.0f);
  diag_.assign(n, 1.0f);
  g_.assign(nparam_ + n, 0.0f);
}

// The outputs are resized only when their size differs, so repeated calls reuse the same storage.
void ShiftLoop::split(const RVector& v, RVector& model, RVector& shift) const {
  if (model.size() != nparam_) model.assign(nparam_, 0.0f);
  if (shift.size() != c_.size()) shift.assign(c_.size(), 0.0f);
  for (int k = 1; k <= nparam_; ++k) model(k) = v(k);
  for (int k = 1; k <= c_.size(); ++k) shift(k) = v(nparam_ + k);
}

Objective ShiftLoop::evaluate(int iter, int nls) {
  DataTables& d = ctx_.data;
  // The shifted tables are rebuilt each time from tm0_ and te0_, the unshifted tables copied at
  // construction, so the factors act on the observed data and do not compound from one evaluation
  // to the next.
  shift_tables(tm0_, te0_, d, c_, d.tm, d.te);
  Objective obj = inner_.evaluate(iter, nls);
  const float closeness = shift_closeness(rows_, c_, penalty_);
  obj.s3 += closeness;
  // The total is recomputed because s3 has just grown by the penalty.
  obj.S = (obj.S2 + obj.S1) + obj.s3;
  shift_gradient(rows_, ctx_.eval, c_, penalty_, gc_);
  shift_diagonal(rows_, ctx_.eval, penalty_, diag_);
  const RVector& gm = inner_.gradient();
  // The combined gradient holds the inner model gradient first, then gc_, in the same order that
  // split expects.
  if (g_.size() != count()) g_.assign(count(), 0.0f);
  for (int k = 1; k <= nparam_; ++k) g_(k) = gm(k);
  for (int k = 1; k <= c_.size(); ++k) g_(nparam_ + k) = gc_(k);
  return obj;
}

SlopeAndCurvature ShiftLoop::slope_curvature(const RVector& p) {
  split(p, pm_, pc_);
  SlopeAndCurvature sc = inner_.slope_curvature(pm_);
  sc.slope += rdot(c_.size(), pc_, gc_);
  // No curvature of the model's part: none of the whole either.
  if (sc.curvature != 0.0f)
    sc.curvature += shift_curvature(rows_, ctx_.eval, inner_.weighted_jp(), pc_, penalty_);
  return sc;
}

float ShiftLoop::slope(const RVector& p) {
  split(p, pm_, pc_);
  return inner_.slope(pm_) + rdot(c_.size(), pc_, gc_);
}

void ShiftLoop::precondition(const RVector& g, RVector& h) {
  split(g, pm_, pc_);
  inner_.precondition(pm_, hm_);
  if (h.size() != count()) h.assign(count(), 0.0f);
  for (int k = 1; k <= nparam_; ++k) h(k) = hm_(k);
  // The factors wait while the model alone still lowers the rms by
  // kShiftRelease or more an update: a factor that moves first takes up
  // the misfit of structure the model has not yet built (a start far from
  // the earth's level shifts every site alike).
  const float rms = std::sqrt(ctx_.eval.S1 / float(std::max(ctx_.data.ndata, 1)));
  // The release is a latch: once set it stays set. On the first call rms_before_ is 0, so nothing
  // is released; later, with rms_before_ = 2.0 and rms = 1.95, the drop of 0.05 is below 0.1 and
  // the factors are freed.
  if (!released_) {
    released_ = rms_before_ > 0.0f && rms_before_ - rms < kShiftRelease * rms_before_;
    rms_before_ = rms;
  }
  // The model's preconditioner is not scaled as its Gauss-Newton Hessian
  // is: the loop's steps along h come out at |alf| far from 1.  The shifts'
  // diagonal (their Hessian over 2) is brought to the same scale by the
  // size of the last step taken.
  const float scale = released_ ? std::fabs(last_alf_) : 0.0f;
  for (int k = 1; k <= c_.size(); ++k)
    h(nparam_ + k) = scale > 0.0f && std::isfinite(scale) ? pc_(k) / (scale * diag_(k)) : 0.0f;
}

void ShiftLoop::keep_start() {
  inner_.keep_start();
  c0_ = c_;
}

void ShiftLoop::set_step(float alf, const RVector& p) {
  split(p, pm_, pc_);
  inner_.set_step(alf, pm_);
  last_alf_ = alf;
  // Factors are set from c0_, so each trial step of a line search starts again from the kept
  // factors.
  for (int k = 1; k <= c_.size(); ++k) c_(k) = c0_(k) + alf * pc_(k);
}

void ShiftLoop::summarise_stations(std::ostream& err) {
  inner_.summarise_stations(err);
  err << "vqn2di: static-shift factors of the last accepted model in " << kShiftFile << "\n";
}

int ShiftLoop::write_iteration_file(RunIo& io, const AcceptedIteration& it) {
  // The inner file is written first; if it fails, its status is returned and no shift file is
  // written.
  const int status = inner_.write_iteration_file(io, it);
  if (status != 0) return status;
  const std::string failed = write_shift_file(kShiftFile, ctx_, c_, rows_, it.iter, penalty_.each);
  if (!failed.empty()) {
    say(io, {failed});
    // A shift file that cannot be written ends the run after its message.
    throw RunFailed(failed);
  }
  return 0;
}

std::string ShiftLoop::non_finite_result() const {
  std::string inner = inner_.non_finite_result();
  if (!inner.empty()) return inner;
  // An inner non-finite value is reported before any factor.
  for (int k = 1; k <= c_.size(); ++k)
    if (!std::isfinite(c_(k)))
      return "the static-shift parameter " + std::to_string(k) + " is " + checks::value_text(c_(k));
  return {};
}

std::string write_shift_file(const std::string& path, const RunContext& c, const RVector& shifts,
                             const std::vector<int>& rows, int iter, float beta) {
  const DataTables& d = c.data;
  // count[k] is the number of rows entries that name factor k. It is sized one past the factors so
  // that 1-based k fits, and entries of 0 or below are not counted.
  std::vector<int> count(static_cast<size_t>(shifts.size()) + 1, 0);
  for (const int k : rows)
    if (k > 0) ++count[static_cast<size_t>(k)];
  // Writing to path.part and renaming it only after a successful flush means path changes only
  // once the new content is complete.
  const std::string part = path + ".part";
  {
    std::ofstream out(part);
    if (!out) return "cannot write " + part;
    out << "# static-shift factors of vqn2di --static-shift invert, iteration " << iter
        << ", penalty " << beta << "\n"
        << "# observed apparent resistivity = factor x the model's; phases unshifted\n"
        << "# column site mode log10_factor factor data\n";
    for (const bool tm : {true, false}) {
      if (!(tm ? tm_selected(c.settings.mode) : te_selected(c.settings.mode))) continue;
      for (int p = 1; p <= d.nsta; ++p) {
        // TM factors come first, then TE factors offset by nsta.
        const int k = tm ? p : d.nsta + p;
        const auto found = c.site_names.find(d.stalst(p));
        std::string name = found == c.site_names.end() ? "-" : found->second;
        // Blanks inside a site name become underscores so that every line keeps its
        // whitespace-separated columns.
        for (char& ch : name)
          if (ch == ' ' || ch == '\t') ch = '_';
        // The factors are held as log10 values; the factor itself is 10 to that power, so -0.3010
        // gives about 0.5000.
        const double l = double(shifts(k));
        out << std::setw(5) << d.stalst(p) << " "
            << name << " " << (tm ? "TM" : "TE")
            << std::fixed << std::setprecision(4) << " " << std::setw(8) << l << " "
            << std::setw(8) << std::pow(10.0, l) << std::defaultfloat << " "
            << count[static_cast<size_t>(k)] << "\n";
      }
    }
    if (!out.flush()) return "cannot write " + part;
  }
  if (std::rename(part.c_str(), path.c_str()) != 0) return "cannot replace " + path;
  return {};
}

}  // namespace vqn2di
