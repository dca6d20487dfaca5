#pragma once
// Tables addressed from 1, as the grid numbering, the parameter numbering and
// the file formats of vqn2di count.  Array2 is column-major (row index
// fastest), the order in which the model is stored and the fields are
// numbered.  Out-of-range subscripts are programming errors and trip an
// assertion; every table is sized from the input before it is filled.

#include <cassert>
#include <cstddef>
#include <vector>

namespace vqn2di {

template <class T>
class Array1 {
 public:
  Array1() = default;
  explicit Array1(int n, const T& v = T{}) { assign(n, v); }

  void assign(int n, const T& v = T{}) { v_.assign(n > 0 ? std::size_t(n) : 0, v); }
  void fill(const T& v) { v_.assign(v_.size(), v); }
  int size() const { return int(v_.size()); }
  bool empty() const { return v_.empty(); }

  T& operator()(int i) {
    assert(i >= 1 && i <= size());
    return v_[std::size_t(i - 1)];
  }
  const T& operator()(int i) const {
    assert(i >= 1 && i <= size());
    return v_[std::size_t(i - 1)];
  }

  // Element i (from 1) is data()[i - 1].
  T* data() { return v_.data(); }
  const T* data() const { return v_.data(); }
  std::vector<T>& vec() { return v_; }
  const std::vector<T>& vec() const { return v_; }

 private:
  std::vector<T> v_;
};

template <class T>
class Array2 {
 public:
  Array2() = default;
  Array2(int rows, int cols, const T& v = T{}) { assign(rows, cols, v); }

  void assign(int rows, int cols, const T& v = T{}) {
    rows_ = rows > 0 ? rows : 0;
    cols_ = cols > 0 ? cols : 0;
    v_.assign(std::size_t(rows_) * std::size_t(cols_), v);
  }
  void fill(const T& v) { v_.assign(v_.size(), v); }
  int rows() const { return rows_; }
  int cols() const { return cols_; }

  T& operator()(int j, int i) {
    assert(j >= 1 && j <= rows_ && i >= 1 && i <= cols_);
    return v_[std::size_t(i - 1) * std::size_t(rows_) + std::size_t(j - 1)];
  }
  const T& operator()(int j, int i) const {
    assert(j >= 1 && j <= rows_ && i >= 1 && i <= cols_);
    return v_[std::size_t(i - 1) * std::size_t(rows_) + std::size_t(j - 1)];
  }

  T* data() { return v_.data(); }
  const T* data() const { return v_.data(); }
  std::vector<T>& vec() { return v_; }
  const std::vector<T>& vec() const { return v_; }

 private:
  int rows_ = 0;
  int cols_ = 0;
  std::vector<T> v_;
};

}  // namespace vqn2di
