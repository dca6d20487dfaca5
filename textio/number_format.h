#pragma once
// Number fields of formatted and free-format writes.  Internal to the record
// library.  Every routine appends to `out`; reals are rounded correctly from
// their exact binary value (ties to even, as the Fortran runtime on this
// platform does).

#include <string>

namespace textio {

// Iw: right-justified integer; w asterisks when it does not fit.
void put_integer_field(std::string& out, long long value, int w);

// Fw.d with scale factor k (the value is shown multiplied by 10^k).
void put_fixed_field(std::string& out, double value, int w, int d, int k);

// Ew.d with scale factor k.
void put_exponent_field(std::string& out, double value, int w, int d, int k);

// Aw (w < 0: A): right-justified after blanks, or the first w characters.
void put_alpha_field(std::string& out, const std::string& text, int w);

// Free-format reals: fixed form for 0.1 <= |x| < `fixed_limit`, exponent
// form otherwise (zero included); `digits` significant digits and
// `exponent_digits` digits of exponent.
struct FreeRealForm {
  int digits;
  double fixed_limit;
  int exponent_digits;
};
void put_free_real(std::string& out, double value, const FreeRealForm& form);

}  // namespace textio
