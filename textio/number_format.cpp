// Number fields: Iw, Fw.d, Ew.d and the numbers of free-format records.
//
// Digits come from std::to_chars with an explicit precision, which rounds the
// exact binary value correctly with ties to even; the Fortran runtime of this
// platform rounds the same way (0.125 under F5.2 gives 0.12, 0.375 gives
// 0.38).  The field is then assembled by hand: optional zero before the point,
// no sign on a value whose shown digits are all zero, asterisks when the
// field is too narrow.

#include "textio/number_format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace textio {
namespace {

void put_stars(std::string& out, int w) { out.append(static_cast<std::size_t>(w), '*'); }

void put_right(std::string& out, std::string_view text, int w) {
  if (static_cast<int>(text.size()) > w) {
    put_stars(out, w);
    return;
  }
  out.append(static_cast<std::size_t>(w) - text.size(), ' ');
  out.append(text);
}

// NaN and infinities as the Fortran runtime writes them: "NaN", "Infinity"
// (or "Inf" when the field is narrower than the long form), sign only when
// negative; asterisks when even the short form does not fit.
void put_nonfinite(std::string& out, double value, int w) {
  if (std::isnan(value)) {
    put_right(out, "NaN", w);
    return;
  }
  bool neg = std::signbit(value);
  std::string_view full = neg ? "-Infinity" : "Infinity";
  std::string_view shrt = neg ? "-Inf" : "Inf";
  put_right(out, static_cast<int>(full.size()) <= w ? full : shrt, w);
}

// Significant digits of |value| rounded to `n` digits (n >= 1) and the
// decimal exponent e with |value| ~ d.ddd x 10^e.  Zero gives n zeros, e = 0.
struct Digits {
  std::array<char, 1100> buf;
  int count = 0;
  int exponent = 0;
  std::string_view view() const { return {buf.data(), static_cast<std::size_t>(count)}; }
};

void scientific_digits(double magnitude, int n, Digits& dg) {
  std::array<char, 1200> tmp;
  auto res = std::to_chars(tmp.data(), tmp.data() + tmp.size(), magnitude, std::chars_format::scientific,
                           n - 1);
  if (res.ec != std::errc()) throw std::length_error("number field too wide");
  dg.count = 0;
  const char* p = tmp.data();
  for (; p < res.ptr && *p != 'e'; ++p)
    if (*p != '.') dg.buf[static_cast<std::size_t>(dg.count++)] = *p;
  int e = 0;
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), res.ptr, e);
  dg.exponent = magnitude == 0.0 ? 0 : e;
}

bool all_zero(std::string_view digits) { return digits.find_first_not_of('0') == std::string_view::npos; }

// Assembles sign, integer digits, point and decimals into a field of width w,
// with the optional zero before the point when the integer part is empty.
void put_fixed_parts(std::string& out, bool negative, std::string_view int_digits, std::string_view decimals,
                     std::string_view suffix, int w, bool zero_mandatory) {
  bool sign = negative;
  int base = (sign ? 1 : 0) + static_cast<int>(int_digits.size()) + 1 + static_cast<int>(decimals.size()) +
             static_cast<int>(suffix.size());
  bool zero = false;
  if (int_digits.empty()) {
    if (zero_mandatory || base + 1 <= w) {
      zero = true;
      ++base;
    }
  }
  if (base > w) {
    put_stars(out, w);
    return;
  }
  out.append(static_cast<std::size_t>(w - base), ' ');
  if (sign) out += '-';
  if (zero) out += '0';
  out.append(int_digits);
  out += '.';
  out.append(decimals);
  out.append(suffix);
}

}  // namespace

void put_integer_field(std::string& out, long long value, int w) {
  std::array<char, 24> tmp;
  auto res = std::to_chars(tmp.data(), tmp.data() + tmp.size(), value);
  put_right(out, std::string_view(tmp.data(), static_cast<std::size_t>(res.ptr - tmp.data())), w);
}

void put_fixed_field(std::string& out, double value, int w, int d, int k) {
  if (!std::isfinite(value)) {
    put_nonfinite(out, value, w);
    return;
  }
  // Shown value x * 10^k rounded to d decimals = x rounded to d + k decimals.
  int p = d + k;
  if (p < 0 || p > 1100) throw std::invalid_argument("scale factor out of range for an F field");
  double magnitude = std::fabs(value);
  // A value of 10^(w+1) or more cannot fit whatever its digits.
  if (magnitude >= 1e300 || std::log10(magnitude) + k >= w + 1) {
    put_stars(out, w);
    return;
  }
  std::array<char, 1500> tmp;
  auto res = std::to_chars(tmp.data(), tmp.data() + tmp.size(), magnitude, std::chars_format::fixed, p);
  if (res.ec != std::errc()) {
    put_stars(out, w);
    return;
  }
  // All digits D of the rounded value; the shown value is D x 10^-d.
  std::array<char, 1500> all;
  std::size_t n = 0;
  for (const char* c = tmp.data(); c < res.ptr; ++c)
    if (*c != '.') all[n++] = *c;
  std::string_view digits(all.data(), n);
  bool zero_value = all_zero(digits);
  std::string padded;
  if (n < static_cast<std::size_t>(d)) {  // only when k < 0
    padded.assign(static_cast<std::size_t>(d) - n, '0');
    padded.append(digits);
    digits = padded;
    n = digits.size();
  }
  std::string_view int_part = digits.substr(0, n - static_cast<std::size_t>(d));
  std::string_view decimals = digits.substr(n - static_cast<std::size_t>(d));
  std::size_t first = int_part.find_first_not_of('0');
  int_part = first == std::string_view::npos ? std::string_view() : int_part.substr(first);
  put_fixed_parts(out, std::signbit(value) && !zero_value, int_part, decimals, {}, w, d == 0);
}

void put_exponent_field(std::string& out, double value, int w, int d, int k) {
  if (!std::isfinite(value)) {
    put_nonfinite(out, value, w);
    return;
  }
  if (k <= -d || k >= d + 2) throw std::invalid_argument("scale factor out of range for an E field");
  int significant = k <= 0 ? d + k : d + 1;
  Digits dg;
  scientific_digits(std::fabs(value), significant, dg);
  std::string_view digits = dg.view();
  bool zero_value = all_zero(digits);
  long exponent = zero_value ? 0 : static_cast<long>(dg.exponent) + 1 - k;
  std::array<char, 8> ex{};
  std::size_t exn = 0;
  long mag = std::labs(exponent);
  if (mag <= 99) {
    ex[exn++] = 'E';
    ex[exn++] = exponent < 0 ? '-' : '+';
    ex[exn++] = static_cast<char>('0' + mag / 10);
    ex[exn++] = static_cast<char>('0' + mag % 10);
  } else if (mag <= 999) {
    ex[exn++] = exponent < 0 ? '-' : '+';
    ex[exn++] = static_cast<char>('0' + mag / 100);
    ex[exn++] = static_cast<char>('0' + mag / 10 % 10);
    ex[exn++] = static_cast<char>('0' + mag % 10);
  } else {
    put_stars(out, w);
    return;
  }
  std::string_view suffix(ex.data(), exn);
  bool negative = std::signbit(value) && !zero_value;
  if (k <= 0) {
    std::string decimals(static_cast<std::size_t>(-k), '0');
    decimals.append(digits);
    put_fixed_parts(out, negative, {}, decimals, suffix, w, false);
  } else {
    put_fixed_parts(out, negative, digits.substr(0, static_cast<std::size_t>(k)),
                    digits.substr(static_cast<std::size_t>(k)), suffix, w, false);
  }
}

void put_alpha_field(std::string& out, const std::string& text, int w) {
  if (w < 0) {
    out.append(text);
  } else if (text.size() >= static_cast<std::size_t>(w)) {
    out.append(text, 0, static_cast<std::size_t>(w));
  } else {
    out.append(static_cast<std::size_t>(w) - text.size(), ' ');
    out.append(text);
  }
}

void put_free_real(std::string& out, double value, const FreeRealForm& form) {
  const int digits = form.digits;
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-Infinity" : "Infinity";
    return;
  }
  double magnitude = std::fabs(value);
  Digits dg;
  scientific_digits(magnitude, digits, dg);
  std::string_view ds = dg.view();
  bool zero_value = magnitude == 0.0;
  if (std::signbit(value) && !zero_value) out += '-';
  // Fixed form: as many decimals as leave `digits` significant digits.
  int int_digits = dg.exponent + 1;
  if (magnitude >= 0.1 && magnitude < form.fixed_limit && int_digits <= digits && int_digits >= 0) {
    if (int_digits == 0) {
      out += "0.";
      out.append(ds);
    } else {
      out.append(ds.substr(0, static_cast<std::size_t>(int_digits)));
      out += '.';
      out.append(ds.substr(static_cast<std::size_t>(int_digits)));
    }
    return;
  }
  out += ds[0];
  out += '.';
  out.append(ds.substr(1));
  out += 'E';
  int e = dg.exponent;
  out += e < 0 ? '-' : '+';
  std::array<char, 8> tmp;
  auto res = std::to_chars(tmp.data(), tmp.data() + tmp.size(), std::abs(e));
  std::size_t len = static_cast<std::size_t>(res.ptr - tmp.data());
  if (static_cast<int>(len) < form.exponent_digits)
    out.append(static_cast<std::size_t>(form.exponent_digits) - len, '0');
  out.append(tmp.data(), len);
}

}  // namespace textio
