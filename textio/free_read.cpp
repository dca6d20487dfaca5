// Free-format (list-directed) reading.
//
// Values are separated by blanks (spaces or tabs), by one comma with optional
// blanks around it, or by the end of a record; a read continues over as many
// records as it needs and the rest of its last record is skipped.  r*v is r
// copies of v, r* is r null values, a null value (nothing between two
// commas, or a comma first in the read) leaves its variable unchanged, and a
// slash ends the read.  Character values are quoted ('...' or "...", a
// doubled quote standing for one, possibly continued over records) or
// undelimited (up to the next blank, comma or slash).  A complex value is
// "(re,im)", blanks and record ends allowed inside the parentheses.

#include "textio/free_read.h"

#include <cctype>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <limits>
#include <optional>
#include <ostream>

#include "textio/units.h"

namespace textio {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_value(char c) { return is_blank(c) || c == ',' || c == '/'; }

bool equals_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}

template <class Real>
bool parse_real_as(std::string_view text, Real& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string_view body = text.substr(i);
  if (equals_nocase(body, "inf") || equals_nocase(body, "infinity")) {
    value = negative ? -std::numeric_limits<Real>::infinity() : std::numeric_limits<Real>::infinity();
    return true;
  }
  if (equals_nocase(body, "nan")) {
    value = std::numeric_limits<Real>::quiet_NaN();
    return true;
  }
  // Mantissa: digits with at most one point, at least one digit.
  std::size_t mantissa_begin = i;
  int digits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      ++digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  std::size_t mantissa_end = i;
  // Exponent: a letter E, D or Q with optional sign, or a bare sign.
  bool standard = text[0] != '+';
  std::size_t exponent_begin = i;
  if (i < text.size()) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    if (c == 'E' || c == 'D' || c == 'Q') {
      if (c != 'E') standard = false;
      ++i;
    } else if (c == '+' || c == '-') {
      standard = false;
    } else {
      return false;
    }
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent_digits = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    if (i == exponent_digits || i != text.size()) return false;
  }
  std::string rewritten;
  std::string_view number = text;
  if (!standard) {
    rewritten.reserve(text.size() + 2);
    if (negative) rewritten += '-';
    rewritten.append(text.substr(mantissa_begin, mantissa_end - mantissa_begin));
    if (exponent_begin < text.size()) {
      rewritten += 'e';
      std::size_t j = exponent_begin;
      if (std::isalpha(static_cast<unsigned char>(text[j]))) ++j;
      rewritten.append(text.substr(j));
    }
    number = rewritten;
  }
  const char* first = number.data();
  const char* last = number.data() + number.size();
  auto res = std::from_chars(first, last, value, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Underflow gives the nearest representable value (zero or a subnormal);
    // overflow is refused rather than turned into an infinity.
    std::string copy(number);
    errno = 0;
    Real v;
    if constexpr (std::is_same_v<Real, float>)
      v = std::strtof(copy.c_str(), nullptr);
    else
      v = std::strtod(copy.c_str(), nullptr);
    if (!std::isfinite(v)) return false;
    value = v;
    return true;
  }
  return res.ec == std::errc() && res.ptr == last;
}

// One value of a free-format record group.
struct Token {
  enum class Kind { Null, Plain, Quoted, Complex, Slash } kind = Kind::Null;
  std::string text;  // Plain, Quoted; the real part of Complex
  std::string imag;  // Complex
};

class FreeReader {
 public:
  FreeReader(RecordSource& source, std::ostream& console) : source_(source), console_(console) {}

  void read(const Targets& targets) {
    const auto& items = targets.items();
    read_each([&](std::size_t i) -> std::optional<Target> {
      if (i < items.size()) return items[i];
      return std::nullopt;
    });
  }

  // Takes the variables one at a time from `next`; value i is stored before
  // the variable of value i + 1 is asked for.
  template <class Next>
  void read_each(Next&& next) {
    if (!source_.next(record_)) end_of_file();
    pos_ = 0;
    int repeat = 0;
    Token token;
    for (std::size_t i = 0;; ++i) {
      const std::optional<Target> target = next(i);
      if (!target) return;
      if (repeat == 0) {
        repeat = next_token(target->kind(), token);
        if (token.kind == Token::Kind::Slash) return;
      }
      --repeat;
      if (token.kind != Token::Kind::Null) assign(*target, token);
    }
  }

 private:
  [[noreturn]] void end_of_file() const {
    throw Stop(source_.where() + ": end of file while reading", Stop::Cause::EndOfFile);
  }
  [[noreturn]] void bad(const std::string& what) const {
    throw Stop(source_.where() + ", record " + std::to_string(source_.record_number()) + ": " + what,
               Stop::Cause::Unreadable);
  }

  bool at_end() const { return pos_ >= record_.size(); }

  // Skips blanks, moving on to further records as needed.
  void skip_blanks_across_records() {
    for (;;) {
      while (!at_end() && is_blank(record_[pos_])) ++pos_;
      if (!at_end()) return;
      if (!source_.next(record_)) end_of_file();
      pos_ = 0;
    }
  }

  // After a value: blanks, then at most one comma.  A slash is left in place
  // so that the next token ends the read.
  void eat_separator() {
    while (!at_end() && is_blank(record_[pos_])) ++pos_;
    if (!at_end() && record_[pos_] == ',') ++pos_;
  }

  // The next value and its repeat count.
  int next_token(Target::Kind kind, Token& token) {
    skip_blanks_across_records();
    token.text.clear();
    token.imag.clear();
    char c = record_[pos_];
    if (c == ',') {
      ++pos_;
      token.kind = Token::Kind::Null;
      return 1;
    }
    if (c == '/') {
      token.kind = Token::Kind::Slash;
      return 0;
    }
    int repeat = 1;
    std::size_t j = pos_;
    while (j < record_.size() && std::isdigit(static_cast<unsigned char>(record_[j]))) ++j;
    if (j > pos_ && j < record_.size() && record_[j] == '*') {
      std::string_view digits(record_.data() + pos_, j - pos_);
      if (!parse_integer(digits, repeat) || repeat <= 0)
        bad("invalid repeat count \"" + std::string(digits) + "*\"");
      pos_ = j + 1;
      if (at_end() || ends_value(record_[pos_])) {
        token.kind = Token::Kind::Null;
        eat_separator();
        return repeat;
      }
      c = record_[pos_];
    }
    if (c == '\'' || c == '"') {
      read_quoted(c, token);
    } else if (c == '(' && (kind == Target::Kind::ComplexSingle || kind == Target::Kind::ComplexDouble)) {
      read_complex(token);
    } else {
      token.kind = Token::Kind::Plain;
      token.text = plain_text();
    }
    eat_separator();
    return repeat;
  }

  std::string plain_text(bool stop_at_parenthesis = false) {
    std::size_t begin = pos_;
    while (!at_end() && !ends_value(record_[pos_]) && !(stop_at_parenthesis && record_[pos_] == ')')) ++pos_;
    return record_.substr(begin, pos_ - begin);
  }

  void read_quoted(char quote, Token& token) {
    token.kind = Token::Kind::Quoted;
    ++pos_;
    for (;;) {
      if (at_end()) {  // the string continues on the next record
        if (!source_.next(record_)) end_of_file();
        pos_ = 0;
        continue;
      }
      char c = record_[pos_++];
      if (c == quote) {
        if (!at_end() && record_[pos_] == quote) {
          token.text += quote;
          ++pos_;
          continue;
        }
        return;
      }
      token.text += c;
    }
  }

  void read_complex(Token& token) {
    token.kind = Token::Kind::Complex;
    ++pos_;
    skip_blanks_across_records();
    token.text = plain_text(true);
    skip_blanks_across_records();
    if (record_[pos_] != ',') bad("complex value \"(" + token.text + "\" lacks the comma between its parts");
    ++pos_;
    skip_blanks_across_records();
    token.imag = plain_text(true);
    skip_blanks_across_records();
    if (record_[pos_] != ')')
      bad("complex value \"(" + token.text + "," + token.imag + "\" lacks its closing parenthesis");
    ++pos_;
  }

  [[noreturn]] void unconvertible(const Token& token, const char* as) const {
    std::string shown = token.kind == Token::Kind::Complex   ? "(" + token.text + "," + token.imag + ")"
                        : token.kind == Token::Kind::Quoted ? "'" + token.text + "'"
                                                            : token.text;
    bad("cannot read \"" + shown + "\" as " + as);
  }

  template <class Real>
  void assign_real(const Token& token, Real* p) {
    if (token.kind != Token::Kind::Plain || !parse_real(token.text, *p)) unconvertible(token, "a real number");
  }

  template <class Real>
  void assign_complex(const Token& token, std::complex<Real>* p, bool pair_only) {
    Real re{};
    Real im{};
    if (token.kind == Token::Kind::Complex) {
      if (!parse_real(token.text, re) || !parse_real(token.imag, im)) unconvertible(token, "a complex number");
    } else if (token.kind == Token::Kind::Plain && !pair_only && parse_real(token.text, re)) {
      console_ << " WARNING: " << source_.where() << ", record " << source_.record_number()
               << ": complex value given as the single number \"" << token.text
               << "\" without parentheses; taken as its real part" << std::endl;
    } else {
      unconvertible(token, "a complex number");
    }
    *p = std::complex<Real>(re, im);
  }

  void assign(const Target& target, const Token& token) {
    switch (target.kind()) {
      case Target::Kind::Integer: {
        int v = 0;
        if (token.kind != Token::Kind::Plain || !parse_integer(token.text, v)) unconvertible(token, "an integer");
        *static_cast<int*>(target.pointer()) = v;
        return;
      }
      case Target::Kind::Single:
        assign_real(token, static_cast<float*>(target.pointer()));
        return;
      case Target::Kind::Double:
        assign_real(token, static_cast<double*>(target.pointer()));
        return;
      case Target::Kind::ComplexSingle:
        assign_complex(token, static_cast<std::complex<float>*>(target.pointer()), target.pair_only());
        return;
      case Target::Kind::ComplexDouble:
        assign_complex(token, static_cast<std::complex<double>*>(target.pointer()), target.pair_only());
        return;
      case Target::Kind::Text:
      case Target::Kind::Char:
        if (token.kind == Token::Kind::Complex) unconvertible(token, "a character value");
        store_text(target, token.text);
        return;
    }
  }

  RecordSource& source_;
  std::ostream& console_;
  std::string record_;
  std::size_t pos_ = 0;
};

}  // namespace

bool parse_integer(std::string_view text, int& value) {
  std::size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    v = v * 10 + (text[i] - '0');
    if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return false;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()) return false;
  value = static_cast<int>(v);
  return true;
}

bool parse_real(std::string_view text, float& value) { return parse_real_as(text, value); }
bool parse_real(std::string_view text, double& value) { return parse_real_as(text, value); }

void store_text(const Target& target, std::string_view text) {
  if (target.kind() == Target::Kind::Char) {
    *static_cast<char*>(target.pointer()) = text.empty() ? ' ' : text[0];
    return;
  }
  std::string& s = *static_cast<std::string*>(target.pointer());
  s.assign(text);
  if (target.length() > 0) s.resize(target.length(), ' ');
}

void read_free(RecordSource& source, const Targets& targets, std::ostream& console) {
  FreeReader(source, console).read(targets);
}

void read_free(RecordSource& source, const TargetSource& next, std::ostream& console) {
  FreeReader(source, console).read_each(next);
}

}  // namespace textio
