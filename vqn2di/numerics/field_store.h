#pragma once
// The fields that one period of an evaluation leaves for the
// slope-and-curvature pass, kept in memory as two sequences of records read
// back in the order written:
//   fields  TM: H at field points 1..ntm; TE: E at field points 1..nte;
//   sites   per station with a datum, TM: esite; TE: esite, hdif.

#include <cstddef>
#include <vector>

#include "vqn2di/numerics/sparse.h"

namespace vqn2di {

class Records {
 public:
  // Empties the sequence for the records of a new evaluation.
  void start_writing() {
    data_.clear();
    pos_ = 0;
  }
  void rewind() { pos_ = 0; }
  void write(const cdouble* v, int n) { data_.insert(data_.end(), v, v + n); }
  void write(cdouble v) { data_.push_back(v); }
  // Reads the next n values; false (nothing read) past the end.
  bool read(cdouble* v, int n) {
    if (n < 0 || data_.size() - pos_ < std::size_t(n)) return false;
    for (int k = 0; k < n; ++k) v[k] = data_[pos_ + std::size_t(k)];
    pos_ += std::size_t(n);
    return true;
  }

 private:
  std::vector<cdouble> data_;
  std::size_t pos_ = 0;
};

struct FieldStore {
  Records fields;
  Records sites;
};

}  // namespace vqn2di
