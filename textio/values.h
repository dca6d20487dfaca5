#pragma once
// Value lists for writes and variable lists for reads.
//
// A write takes a `Values` list: integers, single and double precision
// reals (kept apart: free-format output and rounding depend on the kind),
// complex values (two reals to a layout, a pair in free format) and text.
// A read fills a `Targets` list of pointers to the caller's variables.

#include <complex>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace textio {

// One value of a write list.
class Item {
 public:
  enum class Kind { Integer, Single, Double, ComplexSingle, ComplexDouble, Text };

  Item(int v) : kind_(Kind::Integer), i_(v) {}
  Item(long v) : kind_(Kind::Integer), i_(v) {}
  Item(long long v) : kind_(Kind::Integer), i_(v) {}
  Item(unsigned v) : kind_(Kind::Integer), i_(static_cast<long long>(v)) {}
  Item(unsigned long v) : kind_(Kind::Integer), i_(static_cast<long long>(v)) {}
  Item(unsigned long long v) : kind_(Kind::Integer), i_(static_cast<long long>(v)) {}
  Item(float v) : kind_(Kind::Single), re_(v) {}
  Item(double v) : kind_(Kind::Double), re_(v) {}
  Item(std::complex<float> v) : kind_(Kind::ComplexSingle), re_(v.real()), im_(v.imag()) {}
  Item(std::complex<double> v) : kind_(Kind::ComplexDouble), re_(v.real()), im_(v.imag()) {}
  Item(const char* s) : kind_(Kind::Text), text_(s) {}
  Item(std::string s) : kind_(Kind::Text), text_(std::move(s)) {}
  Item(std::string_view s) : kind_(Kind::Text), text_(s) {}
  Item(char c) : kind_(Kind::Text), text_(1, c) {}

  Kind kind() const { return kind_; }
  long long integer() const { return i_; }
  // Real part (exactly the stored float or double value).
  double real() const { return re_; }
  double imag() const { return im_; }
  const std::string& text() const { return text_; }

 private:
  Kind kind_;
  long long i_ = 0;
  double re_ = 0.0;
  double im_ = 0.0;
  std::string text_;
};

// The value list of one write.
class Values {
 public:
  Values() = default;
  Values(std::initializer_list<Item> items) : items_(items) {}

  Values& add(Item item) {
    items_.push_back(std::move(item));
    return *this;
  }
  // Appends every element of an array section, in order.
  template <class T>
  Values& add(std::span<const T> values) {
    for (const T& v : values) items_.emplace_back(v);
    return *this;
  }
  template <class T>
  Values& add(std::span<T> values) {
    return add(std::span<const T>(values));
  }
  template <class T>
  Values& add(const std::vector<T>& values) {
    return add(std::span<const T>(values));
  }

  const std::vector<Item>& items() const { return items_; }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }

 private:
  std::vector<Item> items_;
};

// One variable of a read list.
class Target {
 public:
  enum class Kind { Integer, Single, Double, ComplexSingle, ComplexDouble, Text, Char };

  Target(int* p) : kind_(Kind::Integer), p_(p) {}
  Target(float* p) : kind_(Kind::Single), p_(p) {}
  Target(double* p) : kind_(Kind::Double), p_(p) {}
  Target(std::complex<float>* p) : kind_(Kind::ComplexSingle), p_(p) {}
  Target(std::complex<double>* p) : kind_(Kind::ComplexDouble), p_(p) {}
  // A character variable of fixed length `length` (blank padded), like
  // CHARACTER*length: a formatted "(A)" read takes `length` characters.
  // Length 0: a variable that takes the text as it stands ("(A)" takes the
  // rest of the record, a free-format read the whole value).
  Target(std::string* p, std::size_t length) : kind_(Kind::Text), p_(p), length_(length) {}
  // A single character cell (CHARACTER*1), as in "(80A1)".
  Target(char* p) : kind_(Kind::Char), p_(p), length_(1) {}

  // A complex variable that takes only the parenthesised form (re,im): in a
  // free-format read, a plain number in its place is text that cannot be
  // converted (Stop), where an ordinary complex variable would take it as the
  // real part with a warning.  Data files whose pairs must be complete use it.
  static Target pair_only(std::complex<float>* p) {
    Target t(p);
    t.pair_only_ = true;
    return t;
  }

  Kind kind() const { return kind_; }
  void* pointer() const { return p_; }
  std::size_t length() const { return length_; }
  bool pair_only() const { return pair_only_; }

 private:
  Kind kind_;
  void* p_;
  std::size_t length_ = 0;
  bool pair_only_ = false;
};

// The variable list of one read.
class Targets {
 public:
  Targets() = default;
  Targets(std::initializer_list<Target> targets) : targets_(targets) {}

  Targets& add(Target t) {
    targets_.push_back(t);
    return *this;
  }
  // Appends every element of an array section, in order.
  template <class T>
  Targets& add(std::span<T> variables) {
    for (T& v : variables) targets_.emplace_back(&v);
    return *this;
  }
  template <class T>
  Targets& add(std::vector<T>& variables) {
    return add(std::span<T>(variables));
  }

  const std::vector<Target>& items() const { return targets_; }
  std::size_t size() const { return targets_.size(); }

 private:
  std::vector<Target> targets_;
};

// The variables of a read whose list is known only while reading, such as a
// count followed by that many values: called with i = 0, 1, ... it gives the
// variable of value i, or nothing when the list ends.  Value i has been
// stored by the time the variable of value i + 1 is asked for.
using TargetSource = std::function<std::optional<Target>(std::size_t)>;

}  // namespace textio
