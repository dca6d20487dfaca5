#pragma once
// The map between the model grid and the inversion parameters: the free
// cells (rows itop(i)..nz of every column i), numbered column by column and
// top to bottom within a column; gathering and scattering their
// resistivities; the log transform of the parameters; the TE row of an
// earth row (below the air rows).  Every loop over the parameter cells goes
// through it.

#include <cmath>

#include "vqn2di/numerics/arrays.h"
#include "vqn2di/numerics/model.h"

namespace vqn2di {

class ParameterMap {
 public:
  ParameterMap() = default;
  explicit ParameterMap(const Grid& g) { build(g); }

  // Numbers the free cells of g (again, when the grid changed).
  void build(const Grid& g) {
    ny_ = g.ny;
    nz_ = g.nz;
    nair_ = g.nair;
    itop_.assign(g.ny);
    kfirst_.assign(g.ny);
    int k = 1;
    for (int i = 1; i <= g.ny; ++i) {
      itop_(i) = g.itop(i);
      kfirst_(i) = k;
      if (g.itop(i) <= g.nz) k += g.nz + 1 - g.itop(i);
    }
    count_ = k - 1;
  }

  int count() const { return count_; }
  // Parameter of the cell (itop(i), i); for a column without free cells,
  // the number the next parameter would have.
  int first(int i) const { return kfirst_(i); }
  // Parameter of the free cell (j, i).
  int param(int j, int i) const { return kfirst_(i) + (j - itop_(i)); }
  // TE row of earth row j.
  int te_row(int j) const { return j + nair_; }

  // fn(kp, j) for the free cells of column i, top to bottom.
  template <class Fn>
  void column(int i, Fn fn) const {
    int kp = kfirst_(i);
    for (int j = itop_(i); j <= nz_; ++j, ++kp) fn(kp, j);
  }
  // fn(kp, j, i) for every free cell in parameter order.
  template <class Fn>
  void cells(Fn fn) const {
    for (int i = 1; i <= ny_; ++i) column(i, [&](int kp, int j) { fn(kp, j, i); });
  }

  // m(kp) = rho(j, i) for every free cell.
  void gather(const Array2<float>& rho, Array1<float>& m) const {
    cells([&](int kp, int j, int i) { m(kp) = rho(j, i); });
  }
  // rho(j, i) = m0(kp) exp(alf p(kp)) for every free cell (the TE model
  // reads its earth rows from rho).
  void scatter_step(const Array1<float>& m0, float alf, const Array1<float>& p, Model& model) const {
    cells([&](int kp, int j, int i) { model.rho(j, i) = m0(kp) * std::exp(alf * p(kp)); });
  }
  // dm(kp) = ln(prior(j, i) / rho(j, i)) for every free cell.
  void log_ratio(const Array2<float>& prior, const Array2<float>& rho, Array1<float>& dm) const {
    cells([&](int kp, int j, int i) { dm(kp) = std::log(prior(j, i) / rho(j, i)); });
  }

 private:
  int ny_ = 0;
  int nz_ = 0;
  int nair_ = kAirRows;
  int count_ = 0;
  Array1<int> itop_;
  Array1<int> kfirst_;
};

}  // namespace vqn2di
