#include "vqn2di/numerics/sensitivity.h"

#include <cmath>
#include <utility>

#include "vqn2di/numerics/parameter_map.h"
#include "vqn2di/numerics/data_functional.h"
#include "vqn2di/numerics/passes.h"

namespace vqn2di {

namespace {

constexpr double kLn10 = 2.302585092994046;

// Data tables over the periods and stations of `d` that will hold one datum
// with unit errors.
DataTables tables_for_one(const DataTables& d) {
  DataTables one;
  one.nsta = d.nsta;
  one.stalst = d.stalst;
  one.nper = d.nper;
  one.perlst = d.perlst;
  one.tm.resize(d.nper, d.nsta);
  one.te.resize(d.nper, d.nsta);
  one.ndata = 2;
  one.chi2des = 2.0f;
  return one;
}

// Data tables that hold one datum of one mode, with unit errors and the
// observed pair `obs`, over the periods and stations of `d`.
DataTables one_datum(const DataTables& d, bool tm, int q, int p, std::complex<float> obs) {
  DataTables one = tables_for_one(d);
  ModeTable& t = tm ? one.tm : one.te;
  t.present(q, p) = 1;
  t.used(q) = 1;
  t.trans(q, p) = obs;
  t.vrho(q, p) = 1.0f;
  t.vphi(q, p) = 1.0f;
  return one;
}

// Data tables that hold one tipper datum, with unit errors and the observed
// tipper `obs`, over the periods and stations of `d`.
DataTables one_tipper_datum(const DataTables& d, int q, int p, std::complex<float> obs) {
  DataTables one = tables_for_one(d);
  one.tipper = true;
  one.tip.resize(d.nper, d.nsta);
  one.tip.present(q, p) = 1;
  one.tip.used(q) = 1;
  one.tip.obs(q, p) = obs;
  one.tip.err_re(q, p) = 1.0f;
  one.tip.err_im(q, p) = 1.0f;
  return one;
}

// Both parts of X from the terms of two passes with the residuals ra and
// rb: ta = ra.re X.re - ra.im X.im, tb = rb.re X.re - rb.im X.im for every
// parameter.  Zero rows when the residuals are not independent.
void two_pass_rows(const std::vector<double>& ta, const std::vector<double>& tb, cdouble ra,
                   cdouble rb, std::vector<double>& re, std::vector<double>& im) {
  const double det = -ra.real() * rb.imag() + ra.imag() * rb.real();
  const size_t n = ta.size();
  re.assign(n, 0.0);
  im.assign(n, 0.0);
  if (det == 0.0) return;
  for (size_t k = 0; k < n; ++k) {
    re[k] = (-ta[k] * rb.imag() + ra.imag() * tb[k]) / det;
    im[k] = (ra.real() * tb[k] - rb.real() * ta[k]) / det;
  }
}

// What a gradient pass of one period leaves: the terms of every parameter,
// summed, at [kp - 1], and the computed pairs and tipper of the period's
// data.
struct PassOutput {
  std::vector<double> terms;
  Array2<std::complex<float>> calc, calct, tipcalc;
};

// The gradient pass of the mode at period q over the tables of `pb`.
void mode_period_pass(const Problem& pb, bool tm, int q, PeriodWork& w, PassOutput& out) {
  const Grid& g = pb.grid;
  w.size_columns(g.ny);
  const ParameterMap params(g);
  PeriodRecord r;
  r.tm = tm;
  r.q = q;
  r.terms.main.assign(static_cast<size_t>(pb.model.nparam), 0.0);
  out.calc.assign(pb.data.nper, pb.data.nsta);
  out.calct.assign(pb.data.nper, pb.data.nsta);
  out.tipcalc.assign(pb.data.nper, pb.data.nsta);
  const PeriodTask t{params, w, r};
  const bool tipper = !tm && pb.data.tipper;
  period_pass(pb, t, {out.calc, out.calct, tipper ? &out.tipcalc : nullptr});
  out.terms = std::move(r.terms.main);
  for (const GradientTerm& b : r.terms.before) out.terms[static_cast<size_t>(b.kp - 1)] += b.term;
  for (const GradientTerm& a : r.terms.after) out.terms[static_cast<size_t>(a.kp - 1)] += a.term;
}

// The pass over the one datum of `pb` at (q, p); returns its weighted
// residual r1 + i r2, the factor of dl/dm in every term.
cdouble datum_pass(const Problem& pb, bool tm, int q, int p, PeriodWork& w, PassOutput& out) {
  mode_period_pass(pb, tm, q, w, out);
  const std::complex<float> c = out.calct(q, p);
  const ApparentPair a{c.real(), c.imag(), out.calc(q, p).imag()};
  return weighted_residual(tm ? pb.data.tm : pb.data.te, q, p, a);
}

// The pass over the one tipper datum of `pb` at (q, p); returns its weighted
// residual, the factors of d Re Tzy/dm and d Im Tzy/dm in every term.
cdouble tipper_pass(const Problem& pb, int q, int p, PeriodWork& w, PassOutput& out) {
  mode_period_pass(pb, false, q, w, out);
  return tipper_weighted_residual(pb.data.tip, q, p, out.tipcalc(q, p));
}

}  // namespace

void tipper_rows(const Problem& pb, int q, int p, std::complex<float> calc, PeriodWork& w,
                 TipperRows& rows) {
  // A pass gives r1 d Re T/dm + r2 d Im T/dm for every parameter: two passes
  // with independent residuals give both.
  const DataTables da = one_tipper_datum(pb.data, q, p, calc + std::complex<float>(1.0f, 0.0f));
  const DataTables db = one_tipper_datum(pb.data, q, p, calc + std::complex<float>(0.0f, 1.0f));
  PassOutput a, b;
  const cdouble ra = tipper_pass({pb.settings, pb.grid, pb.model, da, pb.rough, pb.solver}, q, p, w, a);
  const cdouble rb = tipper_pass({pb.settings, pb.grid, pb.model, db, pb.rough, pb.solver}, q, p, w, b);
  // The terms are ra.re d Re T + ra.im d Im T: two_pass_rows's form with
  // the residuals conjugated.
  two_pass_rows(a.terms, b.terms, std::conj(ra), std::conj(rb), rows.re, rows.im);
}

void datum_rows(const Problem& pb, bool tm, int q, int p, std::complex<float> calct,
                PeriodWork& w, DatumRows& rows) {
  // A pass gives Re[(r1 + i r2) dl/dm] for every parameter, l = ln rho_a +
  // i psi: two passes with independent residuals give both parts of dl/dm.
  const float rhoa = calct.real();
  const float psi = calct.imag();
  const DataTables da = one_datum(pb.data, tm, q, p, {rhoa * float(std::exp(1.0)), psi});
  const DataTables db = one_datum(pb.data, tm, q, p, {rhoa, psi - 1.0f});
  PassOutput a, b;
  const cdouble ra = datum_pass({pb.settings, pb.grid, pb.model, da, pb.rough, pb.solver}, tm, q, p, w, a);
  const cdouble rb = datum_pass({pb.settings, pb.grid, pb.model, db, pb.rough, pb.solver}, tm, q, p, w, b);
  two_pass_rows(a.terms, b.terms, ra, rb, rows.rho, rows.psi);
}

void SensitivitySums::add_rows(const std::vector<double>& a, double ea, const std::vector<double>& b,
                               double eb) {
  for (size_t k = 0; k < absolute.size() && k < a.size() && k < b.size(); ++k) {
    absolute[k] += kLn10 * (std::fabs(a[k]) / ea + std::fabs(b[k]) / eb);
    const double xa = kLn10 * a[k] / ea;
    const double xb = kLn10 * b[k] / eb;
    squares[k] += xa * xa + xb * xb;
  }
}

void SensitivitySums::add(const SensitivitySums& other) {
  for (size_t k = 0; k < absolute.size() && k < other.absolute.size(); ++k) {
    absolute[k] += other.absolute[k];
    squares[k] += other.squares[k];
  }
}

namespace {

// Keeps the worker's forward solution for the passes of its lifetime.
class KeptForward {
 public:
  explicit KeptForward(PeriodWork& w) : w_(w) { w_.forward_kept = true; }
  ~KeptForward() { w_.forward_kept = false; }
  KeptForward(const KeptForward&) = delete;
  KeptForward& operator=(const KeptForward&) = delete;

 private:
  PeriodWork& w_;
};

}  // namespace

void add_period_sensitivity(const Problem& pb, bool tm, int q, PeriodWork& w, SensitivitySums& sum) {
  const ModeTable& t = tm ? pb.data.tm : pb.data.te;
  // The computed pairs of the period at the current model; its forward
  // solution serves every datum's passes after it.
  PassOutput current;
  mode_period_pass(pb, tm, q, w, current);
  const KeptForward kept(w);
  DatumRows rows;
  for (int p = 1; p <= pb.data.nsta; ++p) {
    if (t.present(q, p) != 1 || !(t.vrho(q, p) > 0.0f) || !(t.vphi(q, p) > 0.0f)) continue;
    datum_rows(pb, tm, q, p, current.calct(q, p), w, rows);
    sum.add_rows(rows.rho, std::sqrt(double(t.vrho(q, p))), rows.psi, std::sqrt(double(t.vphi(q, p))));
  }
  if (tm || !pb.data.tipper) return;
  const TipperTable& tip = pb.data.tip;
  TipperRows trows;
  for (int p = 1; p <= pb.data.nsta; ++p) {
    if (tip.present(q, p) != 1 || !(tip.err_re(q, p) > 0.0f) || !(tip.err_im(q, p) > 0.0f)) continue;
    tipper_rows(pb, q, p, current.tipcalc(q, p), w, trows);
    sum.add_rows(trows.re, double(tip.err_re(q, p)), trows.im, double(tip.err_im(q, p)));
  }
}

SensitivitySums cumulative_sensitivity(const Problem& pb, parallel::Pool& pool) {
  struct Task {
    bool tm;
    int q;
  };
  std::vector<Task> tasks;
  for (const bool tm : {true, false}) {
    if (!(tm ? tm_selected(pb.settings.mode) : te_selected(pb.settings.mode))) continue;
    const ModeTable& t = tm ? pb.data.tm : pb.data.te;
    // A TE period is also solved for its tipper data alone.
    const bool tipper = !tm && pb.data.tipper;
    for (int q = 1; q <= pb.data.nper; ++q)
      if (t.used(q) == 1 || (tipper && pb.data.tip.used(q) == 1)) tasks.push_back({tm, q});
  }
  const size_t nparam = static_cast<size_t>(pb.model.nparam);
  std::vector<SensitivitySums> parts(tasks.size(), SensitivitySums(nparam));
  std::vector<PeriodWork> workers(static_cast<size_t>(pool.size()));
  for (PeriodWork& w : workers) w.solver.choose(pb.solver);
  SensitivitySums sum(nparam);
  pool.run(
      static_cast<int>(tasks.size()),
      [&](int index, int worker) {
        const Task& t = tasks[static_cast<size_t>(index)];
        add_period_sensitivity(pb, t.tm, t.q, workers[static_cast<size_t>(worker)],
                               parts[static_cast<size_t>(index)]);
      },
      [&](int index) {
        SensitivitySums& part = parts[static_cast<size_t>(index)];
        sum.add(part);
        part = SensitivitySums();
      });
  const Grid& g = pb.grid;
  ParameterMap(g).cells([&](int kp, int j, int i) {
    const size_t k = static_cast<size_t>(kp - 1);
    const double area = double(g.dy(i)) * double(g.dz(j));
    sum.absolute[k] /= area;
    sum.squares[k] = std::sqrt(sum.squares[k]) / area;
  });
  return sum;
}

}  // namespace vqn2di
