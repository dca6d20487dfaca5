#include "vqn2di/numerics/static_shift.h"

#include <algorithm>
#include <cmath>

namespace vqn2di {

namespace {

// One mode's table with the observed resistivities divided by 10^c(offset + p).
void shift_table(const ModeTable& t0, const DataTables& d, const RVector& c, int offset,
                 ModeTable& t) {
  t = t0;
  for (int q = 1; q <= d.nper; ++q)
    for (int p = 1; p <= d.nsta; ++p) {
      if (t0.present(q, p) != 1) continue;
      const float f = float(std::pow(10.0, -double(c(offset + p))));
      t.raw(q, p) = {t0.raw(q, p).real() * f, t0.raw(q, p).imag()};
      t.trans(q, p) = {t0.trans(q, p).real() * f, t0.trans(q, p).imag()};
    }
}

}  // namespace

void shift_tables(const ModeTable& tm0, const ModeTable& te0, const DataTables& d,
                  const RVector& c, ModeTable& tm, ModeTable& te) {
  shift_table(tm0, d, c, 0, tm);
  shift_table(te0, d, c, d.nsta, te);
}

std::vector<int> shift_rows(const Settings& s, const DataTables& d) {
  std::vector<int> rows;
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
      for (int p = 1; p <= d.nsta; ++p)
        if (d.tip.present(q, p) == 1) put(0);
    }
  return rows;
}

float shift_closeness(const RVector& c, float beta) {
  double sum = 0.0;
  for (int k = 1; k <= c.size(); ++k) sum += double(c(k)) * double(c(k));
  return float(double(beta) * sum);
}

void shift_gradient(const std::vector<int>& rows, const Evaluation& ev, const RVector& c,
                    float beta, RVector& g) {
  std::vector<double> sum(static_cast<size_t>(c.size()) + 1, 0.0);
  const int n = std::min(ev.nres, int(rows.size()));
  for (int r = 1; r <= n; ++r) {
    const int k = rows[static_cast<size_t>(r - 1)];
    if (k > 0) sum[static_cast<size_t>(k)] += double(ev.wgt(r)) * double(ev.res(r));
  }
  g.assign(c.size(), 0.0f);
  for (int k = 1; k <= c.size(); ++k)
    g(k) = float(-2.0 * kLn10 * sum[static_cast<size_t>(k)] + 2.0 * double(beta) * double(c(k)));
}

float shift_curvature(const std::vector<int>& rows, const Evaluation& ev, const RVector& jpw,
                      const RVector& pc, float beta) {
  double data = 0.0;
  const int n = std::min(ev.nres, int(rows.size()));
  const bool cross = jpw.size() >= n;
  for (int r = 1; r <= n; ++r) {
    const int k = rows[static_cast<size_t>(r - 1)];
    if (k == 0) continue;
    const double w = double(ev.wgt(r));
    const double shift = kLn10 * double(pc(k));
    data += w * shift * shift;
    if (cross) data += 2.0 * std::sqrt(w) * double(jpw(r)) * shift;
  }
  double closeness = 0.0;
  for (int k = 1; k <= pc.size(); ++k) closeness += double(pc(k)) * double(pc(k));
  return float(2.0 * (data + double(beta) * closeness));
}

void shift_diagonal(const std::vector<int>& rows, const Evaluation& ev, float beta, RVector& diag) {
  const int count = diag.size();
  std::vector<double> sum(static_cast<size_t>(count) + 1, 0.0);
  const int n = std::min(ev.nres, int(rows.size()));
  for (int r = 1; r <= n; ++r) {
    const int k = rows[static_cast<size_t>(r - 1)];
    if (k > 0) sum[static_cast<size_t>(k)] += double(ev.wgt(r));
  }
  for (int k = 1; k <= count; ++k)
    diag(k) = float(kLn10 * kLn10 * sum[static_cast<size_t>(k)] + double(beta));
}

}  // namespace vqn2di
