#pragma once
// Reference solution of a small dense system for the solver tests: Gaussian
// elimination with partial pivoting in the precision of T.

#include <cmath>
#include <utility>
#include <vector>

namespace kf2d::test {

template <class T>
std::vector<T> dense_solve(std::vector<std::vector<T>> a, std::vector<T> b) {
  const int n = static_cast<int>(b.size());
  for (int c = 0; c < n; ++c) {
    int piv = c;
    for (int r = c + 1; r < n; ++r)
      if (std::abs(a[r][c]) > std::abs(a[piv][c])) piv = r;
    std::swap(a[c], a[piv]);
    std::swap(b[c], b[piv]);
    for (int r = c + 1; r < n; ++r) {
      const T l = a[r][c] / a[c][c];
      for (int k = c; k < n; ++k) a[r][k] -= l * a[c][k];
      b[r] -= l * b[c];
    }
  }
  for (int r = n - 1; r >= 0; --r) {
    for (int k = r + 1; k < n; ++k) b[r] -= a[r][k] * b[k];
    b[r] /= a[r][r];
  }
  return b;
}

}  // namespace kf2d::test
