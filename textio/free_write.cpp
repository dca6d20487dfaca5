// Free-format (list-directed) writes: one record per write.
//
// Spacing, modelled on gfortran's list-directed output with each number's
// field blanks removed:
//   - a record with values starts with one blank (gfortran's carriage-control
//     blank); a write without values gives an empty record;
//   - neighbouring values are separated by one blank, except two character
//     values in a row, which are joined as they stand (gfortran writes
//     " abcdef" for 'abc', 'def');
//   - integers: their digits, minus sign when negative;
//   - single precision reals: 9 significant digits (gfortran's count), fixed
//     form for 0.1 <= |x| < 1e9 ("2.50000000", "0.100000001",
//     "123456792."), otherwise exponent form with one digit before the point
//     and a two-digit exponent ("9.99999975E-06", "0.00000000E+00");
//   - double precision reals: 17 significant digits, fixed form for
//     0.1 <= |x| < 1e16 ("2.5000000000000000"), otherwise exponent form with
//     a three-digit exponent ("1.0000000000000001E-005"), as gfortran does;
//     gfortran writes 1e16 in fixed form and zero as "0.00000000", but here
//     the fixed/exponent boundary is exactly 1e9 / 1e16 and zero takes the
//     exponent form;
//   - no sign on a negative zero; NaN as "NaN", infinities as "Infinity" and
//     "-Infinity";
//   - complex values as "(re,im)", each part as a real of its precision.
// Nine and seventeen digits also make every written value read back to the
// same float or double.

#include <charconv>

#include "textio/layout.h"
#include "textio/number_format.h"

namespace textio {
namespace {

constexpr FreeRealForm kSingleForm{9, 1e9, 2};
constexpr FreeRealForm kDoubleForm{17, 1e16, 3};

}  // namespace

std::string format_free(const Values& values) {
  std::string out;
  if (values.empty()) return out;
  out += ' ';
  bool previous = false;
  bool previous_text = false;
  for (const Item& item : values.items()) {
    bool text = item.kind() == Item::Kind::Text;
    if (previous && !(text && previous_text)) out += ' ';
    switch (item.kind()) {
      case Item::Kind::Integer: {
        char tmp[24];
        auto res = std::to_chars(tmp, tmp + sizeof tmp, item.integer());
        out.append(tmp, res.ptr);
        break;
      }
      case Item::Kind::Single:
        put_free_real(out, item.real(), kSingleForm);
        break;
      case Item::Kind::Double:
        put_free_real(out, item.real(), kDoubleForm);
        break;
      case Item::Kind::ComplexSingle:
      case Item::Kind::ComplexDouble: {
        const FreeRealForm& form = item.kind() == Item::Kind::ComplexSingle ? kSingleForm : kDoubleForm;
        out += '(';
        put_free_real(out, item.real(), form);
        out += ',';
        put_free_real(out, item.imag(), form);
        out += ')';
        break;
      }
      case Item::Kind::Text:
        out += item.text();
        break;
    }
    previous = true;
    previous_text = text;
  }
  return out;
}

}  // namespace textio
