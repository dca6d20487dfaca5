// Formatted reads.  The system reads only character layouts ("(A)",
// "(A12)", "(80A1)", "(400A1)", "(A100)"); Iw, Fw.d and Ew.d fields are
// read too, with Fortran's rules: blanks in a numeric field are ignored, an
// all-blank field is zero, and a number without a decimal point has its last
// d digits taken as decimals.

#include "textio/format_read.h"

#include <cctype>
#include <complex>
#include <stdexcept>

#include "textio/layout_program.h"
#include "textio/units.h"

namespace textio {
namespace {

// Passed to walk_layout as its visitor. It holds the current record and a column pos_ within it,
// and fills targets_ in order, with index_ counting the targets already completed.
class ReadVisitor {
 public:
  ReadVisitor(RecordSource& source, const Layout& layout, const Targets& targets)
      : source_(source), layout_(layout), targets_(targets.items()) {}

  // Loads the first record before any field is read, so a read at the end of the file throws Stop
  // even when the layout has no value fields.
  void start() { next_record(); }
  // A complex target stays current across two fields, because index_ moves past it only after its
  // imaginary part is stored.
  bool more() const { return index_ < targets_.size(); }

  void value(const Op& op, int scale) {
    const Target& target = targets_[index_];
    if (op.kind == OpKind::Alpha) {
      if (target.kind() != Target::Kind::Text && target.kind() != Target::Kind::Char) mismatch(op);
      read_alpha(op, target);
      ++index_;
      return;
    }
    // Numeric fields take exactly width columns, with every blank removed: under I5 the record "
    // 1 2" gives "12", and an all-blank field gives an empty string.
    std::string field = compact(take(static_cast<std::size_t>(op.width)));
    switch (target.kind()) {
      case Target::Kind::Integer: {
        if (op.kind != OpKind::Integer) mismatch(op);
        int v = 0;
        // An empty field skips parsing and stores the 0 that v starts with, which is the
        // all-blank-is-zero rule.
        if (!field.empty() && !parse_integer(field, v)) bad(field, "an integer");
        *static_cast<int*>(target.pointer()) = v;
        ++index_;
        return;
      }
      case Target::Kind::Single:
        store_real(op, scale, field, static_cast<float*>(target.pointer()));
        ++index_;
        return;
      case Target::Kind::Double:
        store_real(op, scale, field, static_cast<double*>(target.pointer()));
        ++index_;
        return;
      // No ++index_ here, because store_part advances the index only after the second of the two
      // parts.
      case Target::Kind::ComplexSingle:
        store_part(op, scale, field, static_cast<std::complex<float>*>(target.pointer()));
        return;
      case Target::Kind::ComplexDouble:
        store_part(op, scale, field, static_cast<std::complex<double>*>(target.pointer()));
        return;
      default:
        mismatch(op);
    }
  }

  // A layout containing a literal cannot be used for input. Any literal the walk reaches throws
  // std::invalid_argument.
  void literal(const std::string&) {
    throw std::invalid_argument("layout " + layout_.text() + ": a literal cannot be read");
  }
  // Moving past the end of the record is allowed, because take supplies blanks for columns the
  // record does not have.
  void skip(int n) { pos_ += static_cast<std::size_t>(n); }
  // Every new record restarts at column 0. Running out of records ends the read with an EndOfFile
  // Stop.
  void next_record() {
    if (!source_.next(record_)) throw Stop(source_.where() + ": end of file while reading", Stop::Cause::EndOfFile);
    pos_ = 0;
  }

 private:
  // The next w characters of the record, blanks past its end.
  std::string take(std::size_t w) {
    std::string field(w, ' ');
    // Only the part of the field that lies inside the record is copied. With record "AB", pos_ 1
    // and w 3, the field is "B  " and pos_ becomes 4.
    if (pos_ < record_.size()) record_.copy(field.data(), std::min(w, record_.size() - pos_), pos_);
    // pos_ advances by the full width even past the record's end, so later fields also read as
    // blanks.
    pos_ += w;
    return field;
  }

  static std::string compact(const std::string& field) {
    std::string out;
    for (char c : field)
      if (c != ' ' && c != '\t') out += c;
    return out;
  }

  void read_alpha(const Op& op, const Target& target) {
    // A Char target counts as length 1. A Text target of length 0 has no fixed length.
    std::size_t length = target.kind() == Target::Kind::Char ? 1 : target.length();
    if (op.width < 0 && length == 0) {  // A into a variable of free length: the rest of the record
      store_text(target, pos_ < record_.size() ? std::string_view(record_).substr(pos_) : std::string_view());
      // max keeps pos_ at or beyond the record end, even if an earlier skip had already moved it
      // further.
      pos_ = std::max(pos_, record_.size());
      return;
    }
    // A plain A reads as many columns as the variable is long.
    std::size_t w = op.width < 0 ? length : static_cast<std::size_t>(op.width);
    std::string field = take(w);
    // When the field is wider than the variable, the leftmost characters are dropped. A12 into a
    // length-8 variable keeps columns 5 to 12. A narrower field is padded later by store_text.
    if (length > 0 && w > length) field.erase(0, w - length);  // the rightmost characters
    store_text(target, field);
  }

  // F and E input: implied decimals when the number has no point, and the
  // scale factor when it has no exponent.
  template <class Real>
  void store_real(const Op& op, int scale, const std::string& field, Real* p) {
    if (op.kind != OpKind::Fixed && op.kind != OpKind::Exponent) mismatch(op);
    if (field.empty()) {
      *p = Real(0);
      return;
    }
    // The mantissa runs from after an optional sign up to the first character that is neither a
    // digit nor a point. Anything after it, such as an exponent, is appended unchanged.
    std::size_t begin = (field[0] == '+' || field[0] == '-') ? 1 : 0;
    std::size_t end = begin;
    while (end < field.size() && (std::isdigit(static_cast<unsigned char>(field[end])) || field[end] == '.')) ++end;
    std::string mantissa = field.substr(begin, end - begin);
    std::string text = field.substr(0, begin);
    // Implied decimals: under F6.2, "1234" becomes "12.34", and "5" is padded to "05" and becomes
    // ".05". With "123E2" the mantissa "123" becomes "1.23" and the text "1.23E2".
    if (mantissa.find('.') == std::string::npos && !mantissa.empty()) {
      std::size_t d = static_cast<std::size_t>(op.digits);
      if (mantissa.size() < d) mantissa.insert(0, d - mantissa.size(), '0');
      mantissa.insert(mantissa.size() - d, 1, '.');
    }
    text += mantissa;
    text += field.substr(end);
    // The scale applies only when the field has no exponent part. Under 1P, "1.5" becomes
    // "1.5e-1", which reads as 0.15.
    if (end == field.size() && scale != 0) text += "e" + std::to_string(-scale);
    if (!parse_real(text, *p)) bad(field, "a real number");
  }

  template <class Real>
  void store_part(const Op& op, int scale, const std::string& field, std::complex<Real>* p) {
    Real v{};
    store_real(op, scale, field, &v);
    // part_ alternates 0 and 1: the first field sets the real part and the second sets the
    // imaginary part, then moves to the next target.
    if (part_ == 0) {
      p->real(v);
      part_ = 1;
    } else {
      p->imag(v);
      part_ = 0;
      ++index_;
    }
  }

  [[noreturn]] void bad(const std::string& field, const char* as) const {
    // The record number in the message comes from the source, which counts the current record.
    throw Stop(source_.where() + ", record " + std::to_string(source_.record_number()) + ": cannot read \"" +
                   field + "\" as " + as,
               Stop::Cause::Unreadable);
  }
  [[noreturn]] void mismatch(const Op& op) const {
    // index_ + 1 gives the 1-based position of the variable in the read's list.
    throw std::invalid_argument("layout " + layout_.text() + ": field " + describe(op) +
                                " does not suit variable " + std::to_string(index_ + 1) + " of the read");
  }

  RecordSource& source_;
  const Layout& layout_;
  const std::vector<Target>& targets_;
  std::size_t index_ = 0;
  int part_ = 0;
  std::string record_;
  std::size_t pos_ = 0;
};

}  // namespace

// start must come before the walk, so the first record is already loaded when the first field is
// read.
void read_formatted(RecordSource& source, const Layout& layout, const Targets& targets) {
  ReadVisitor visitor(source, layout, targets);
  visitor.start();
  walk_layout(layout.program(), layout.text(), visitor);
}

}  // namespace textio
