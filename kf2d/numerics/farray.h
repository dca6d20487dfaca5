#pragma once
// Tables indexed the way the program's formulas are written: every
// dimension has its own lower bound (usually 1, sometimes 0), and the first
// index runs fastest in memory (A(p, n) of the band matrix keeps the band of
// row n contiguous).
//
// Tables are sized once from the input (resize).  Every access is checked
// against the bounds in builds with assertions enabled; the callers size the
// tables from the input so that no input can reach past an allocation.

#include <array>
#include <cassert>
#include <cstddef>
#include <vector>

namespace kf2d {

// Inclusive index range lo..hi of one dimension (empty when hi < lo).
struct Extent {
  int lo = 1;
  int hi = 0;
  int size() const { return hi >= lo ? hi - lo + 1 : 0; }
};

template <class T, int N>
class FArray {
 public:
  FArray() = default;
  explicit FArray(const std::array<Extent, N>& ext, const T& fill = T{}) { resize(ext, fill); }

  // Sizes the table to the given ranges and sets every entry to `fill`.
  void resize(const std::array<Extent, N>& ext, const T& fill = T{}) {
    ext_ = ext;
    std::size_t total = 1;
    offset_ = 0;
    for (int d = 0; d < N; ++d) {
      stride_[d] = total;
      offset_ += static_cast<std::ptrdiff_t>(ext_[d].lo) * static_cast<std::ptrdiff_t>(total);
      total *= static_cast<std::size_t>(ext_[d].size());
    }
    data_.assign(total, fill);
  }

  void fill(const T& v) { data_.assign(data_.size(), v); }

  const Extent& extent(int d) const { return ext_[d]; }
  int lo(int d = 0) const { return ext_[d].lo; }
  int hi(int d = 0) const { return ext_[d].hi; }
  std::size_t size() const { return data_.size(); }
  bool empty() const { return data_.empty(); }

  // True when every index lies inside its range.
  template <class... I>
  bool contains(I... idx) const {
    static_assert(sizeof...(I) == N, "wrong number of indices");
    const int v[N] = {static_cast<int>(idx)...};
    for (int d = 0; d < N; ++d)
      if (v[d] < ext_[d].lo || v[d] > ext_[d].hi) return false;
    return true;
  }

  template <class... I>
  T& operator()(I... idx) {
    return data_[index(idx...)];
  }
  template <class... I>
  const T& operator()(I... idx) const {
    return data_[index(idx...)];
  }

  // Raw storage for the hot loops (band solver); first index fastest.
  T* data() { return data_.data(); }
  const T* data() const { return data_.data(); }
  // Pointer to the entry with the given indices.
  template <class... I>
  T* ptr(I... idx) {
    return data_.data() + index(idx...);
  }
  template <class... I>
  const T* ptr(I... idx) const {
    return data_.data() + index(idx...);
  }

 private:
  template <class... I>
  std::size_t index(I... idx) const {
    static_assert(sizeof...(I) == N, "wrong number of indices");
    assert(contains(idx...));
    const std::ptrdiff_t v[N] = {static_cast<std::ptrdiff_t>(idx)...};
    std::ptrdiff_t pos = -offset_;
    for (int d = 0; d < N; ++d) pos += v[d] * static_cast<std::ptrdiff_t>(stride_[d]);
    return static_cast<std::size_t>(pos);
  }

  std::array<Extent, N> ext_{};
  std::array<std::size_t, N> stride_{};
  std::ptrdiff_t offset_ = 0;
  std::vector<T> data_;
};

template <class T>
using FArray1 = FArray<T, 1>;
template <class T>
using FArray2 = FArray<T, 2>;
template <class T>
using FArray3 = FArray<T, 3>;

}  // namespace kf2d
