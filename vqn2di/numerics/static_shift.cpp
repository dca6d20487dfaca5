/*
 * Turns log10 static-shift unknowns into what the inversion needs: observed tables with shifted
 * resistivities, the map from residual rows to shifts, and the closeness, gradient, curvature and
 * diagonal terms. shift_rows builds the row list, and the other routines read it through
 * mode_means to learn which shifts have data in which mode. The gradient, curvature and diagonal
 * routines also take an Evaluation whose residual rows follow the same order, and they use only
 * the first min(nres, rows.size()) rows.
 */
#include "vqn2di/numerics/static_shift.h"

#include <algorithm>
#include <cmath>

namespace vqn2di {

namespace {

// One mode's table with the observed resistivities divided by 10^c(offset + p).
void shift_table(const ModeTable& t0, const DataTables& d, const RVector& c, int offset,
                 ModeTable& t) {
  // Copying first leaves absent data unchanged. Only the resistivity parts of present data are
  // rescaled, and the phase parts stay as they are.
  t = t0;
  for (int q = 1; q <= d.nper; ++q)
    for (int p = 1; p <= d.nsta; ++p) {
      if (t0.present(q, p) != 1) continue;
      // Example: c = 1 gives f = 0.1, so an observed 200 becomes 20.
      const float f = float(std::pow(10.0, -double(c(offset + p))));
      t.raw(q, p) = {t0.raw(q, p).real() * f, t0.raw(q, p).imag()};
      t.trans(q, p) = {t0.trans(q, p).real() * f, t0.trans(q, p).imag()};
    }
}

// The stations with data of each mode (shifts 1..nsta: TM, the rest: TE)
// and the mean of a vector of the shifts over them.
struct ModeMeans {
  // Indexed by shift from 1; entry 0 is unused.
  std::vector<int> mode;  // per shift: 0 no data, 1 TM, 2 TE
  // Index 0 collects shifts without data; their mean is never formed.
  int count[3] = {0, 0, 0};
  double mean[3] = {0.0, 0.0, 0.0};
};

ModeMeans mode_means(const std::vector<int>& rows, const RVector& v) {
  ModeMeans m;
  const int n = v.size();
  m.mode.assign(static_cast<size_t>(n) + 1, 0);
  for (const int k : rows)
    if (k > 0 && k <= n) m.mode[static_cast<size_t>(k)] = k <= n / 2 ? 1 : 2;
  double sum[3] = {0.0, 0.0, 0.0};
  for (int k = 1; k <= n; ++k) {
    const int g = m.mode[static_cast<size_t>(k)];
    ++m.count[g];
    sum[g] += double(v(k));
  }
  // A mode with no data keeps mean 0 and adds nothing.
  for (int g = 1; g <= 2; ++g) m.mean[g] = m.count[g] > 0 ? sum[g] / m.count[g] : 0.0;
  return m;
}

// sum over the modes of the squared means of v.
double squared_means(const std::vector<int>& rows, const RVector& v) {
  const ModeMeans m = mode_means(rows, v);
  return m.mean[1] * m.mean[1] + m.mean[2] * m.mean[2];
}

double squared_norm(const RVector& v) {
  double sum = 0.0;
  for (int k = 1; k <= v.size(); ++k) sum += double(v(k)) * double(v(k));
  return sum;
}

}  // namespace

void shift_tables(const ModeTable& tm0, const ModeTable& te0, const DataTables& d,
                  const RVector& c, ModeTable& tm, ModeTable& te) {
  shift_table(tm0, d, c, 0, tm);
  shift_table(te0, d, c, d.nsta, te);
}

std::vector<int> shift_rows(const Settings& s, const DataTables& d) {
  std::vector<int> rows;
  // Each present datum gives two rows: its resistivity row carries the shift and its phase row
  // carries none.
  auto put = [&](int shift) {
    rows.push_back(shift);
    rows.push_back(0);
  };
  if (tm_selected(s.mode))
    for (int q = 1; q <= d.nper; ++q)
      for (int p = 1; p <= d.nsta; ++p)
        if (d.tm.present(q, p) == 1) put(p);
  if (te_selected(s.mode))
    for (int q = 1; q <= d.nper; ++q) {
      for (int p = 1; p <= d.nsta; ++p)
        if (d.te.present(q, p) == 1) put(d.nsta + p);
      if (!d.tipper) continue;
      // The tipper data of a period follow its TE data, each taking two rows with no shift.
      for (int p = 1; p <= d.nsta; ++p)
        if (d.tip.present(q, p) == 1) put(0);
    }
  return rows;
}

float shift_closeness(const std::vector<int>& rows, const RVector& c, const ShiftPenalty& w) {
  return float(double(w.each) * squared_norm(c) + double(w.mean) * squared_means(rows, c));
}

void shift_gradient(const std::vector<int>& rows, const Evaluation& ev, const RVector& c,
                    const ShiftPenalty& w, RVector& g) {
  std::vector<double> sum(static_cast<size_t>(c.size()) + 1, 0.0);
  const int n = std::min(ev.nres, int(rows.size()));
  for (int r = 1; r <= n; ++r) {
    const int k = rows[static_cast<size_t>(r - 1)];
    // Rows with shift 0 add nothing to the data part.
    if (k > 0) sum[static_cast<size_t>(k)] += double(ev.wgt(r)) * double(ev.res(r));
  }
  const ModeMeans m = mode_means(rows, c);
  g.assign(c.size(), 0.0f);
  for (int k = 1; k <= c.size(); ++k) {
    const int mode = m.mode[static_cast<size_t>(k)];
    // Each of a mode's n_m shifts moves cbar by 1/n_m, which gives 2 M cbar / n_m; shifts without
    // data get no such term.
    const double mean = mode > 0 ? 2.0 * double(w.mean) * m.mean[mode] / m.count[mode] : 0.0;
    g(k) = float(-2.0 * kLn10 * sum[static_cast<size_t>(k)] + 2.0 * double(w.each) * double(c(k)) +
                 mean);
  }
}

float shift_curvature(const std::vector<int>& rows, const Evaluation& ev, const RVector& jpw,
                      const RVector& pc, const ShiftPenalty& w) {
  double data = 0.0;
  const int n = std::min(ev.nres, int(rows.size()));
  // When jpw is shorter than the rows used, as when it is empty, the cross terms are dropped.
  const bool cross = jpw.size() >= n;
  for (int r = 1; r <= n; ++r) {
    const int k = rows[static_cast<size_t>(r - 1)];
    if (k == 0) continue;
    const double wgt = double(ev.wgt(r));
    // A shift moves its resistivity residual by -L c, so along pc that row moves by L pc(k).
    const double shift = kLn10 * double(pc(k));
    data += wgt * shift * shift;
    if (cross) data += 2.0 * std::sqrt(wgt) * double(jpw(r)) * shift;
  }
  const double closeness =
      double(w.each) * squared_norm(pc) + double(w.mean) * squared_means(rows, pc);
  return float(2.0 * (data + closeness));
}

void shift_diagonal(const std::vector<int>& rows, const Evaluation& ev, const ShiftPenalty& w,
                    RVector& diag) {
  const int count = diag.size();
  std::vector<double> sum(static_cast<size_t>(count) + 1, 0.0);
  const int n = std::min(ev.nres, int(rows.size()));
  for (int r = 1; r <= n; ++r) {
    const int k = rows[static_cast<size_t>(r - 1)];
    if (k > 0) sum[static_cast<size_t>(k)] += double(ev.wgt(r));
  }
  // Only the modes and counts are used; the means formed from diag's incoming values are ignored.
  const ModeMeans m = mode_means(rows, diag);
  for (int k = 1; k <= count; ++k) {
    const int mode = m.mode[static_cast<size_t>(k)];
    // Example: a mode with 4 stations that have data and M = 10^4 adds 10^4 / 16 = 625.
    const double mean =
        mode > 0 ? double(w.mean) / (double(m.count[mode]) * double(m.count[mode])) : 0.0;
    diag(k) = float(kLn10 * kLn10 * sum[static_cast<size_t>(k)] + double(w.each) + mean);
  }
}

}  // namespace vqn2di
