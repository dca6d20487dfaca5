// Parsing of layouts such as "(1X,I2,I4,F9.1,I4,1P,5E11.3)" into the
// descriptor list that formatted writes and reads walk.

#include "textio/layout.h"

#include <cctype>
#include <limits>

#include "textio/layout_program.h"

namespace textio {
namespace {

// Each limit is checked digit by digit in number, so the accumulated value never leaves int range.
constexpr int kMaxCount = 1000000;  // repeat counts
constexpr int kMaxWidth = 10000;    // field widths
constexpr int kMaxDigits = 1000;    // decimals of F and E fields
constexpr int kMaxScale = 100;      // |k| of kP

// Fills kind, repeat, width and digits. link and text keep their defaults unless the caller sets
// them.
Op make_op(OpKind kind, int repeat, int width, int digits) {
  Op op;
  op.kind = kind;
  op.repeat = repeat;
  op.width = width;
  op.digits = digits;
  return op;
}

// Descends recursively through the layout text, appending one Op per descriptor to program_ in
// text order. The outermost parentheses produce no ops, and each inner group becomes a GroupBegin
// and GroupEnd pair that point at each other.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  // The whole text must be a single parenthesised list. After it only blanks may follow, and
  // finish runs on the completed program.
  LayoutProgram parse() {
    skip_blanks();
    if (!take('(')) fail("expected '(' at the start");
    parse_list(/*depth=*/0);
    skip_blanks();
    if (pos_ != s_.size()) fail("unexpected text after the closing parenthesis");
    finish();
    return std::move(program_);
  }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    // The column is pos_ + 1, counting from 1, at the point where parsing stopped.
    throw std::invalid_argument("malformed layout " + std::string(s_) + ": " + why + " (column " +
                                std::to_string(pos_ + 1) + ")");
  }

  void skip_blanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
  }
  // Blanks are skipped before every token test, so blanks are accepted between any two items.
  bool take(char c) {
    skip_blanks();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  char peek_upper() {
    skip_blanks();
    // Returns '\0' at the end of the text, which parse_item reports as a missing ')'.
    return pos_ < s_.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(s_[pos_]))) : '\0';
  }
  bool at_digit() {
    skip_blanks();
    return pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]));
  }
  // An unsigned number; blanks inside are ignored, as Fortran does.
  int number(int limit) {
    if (!at_digit()) fail("expected a number");
    long long v = 0;
    // Because at_digit skips blanks, "1 2X" reads as a count of 12. The check after each digit
    // keeps v at most limit.
    while (at_digit()) {
      v = v * 10 + (s_[pos_++] - '0');
      if (v > limit) fail("number too large");
    }
    return static_cast<int>(v);
  }

  void add(Op op) { program_.ops.push_back(std::move(op)); }

  // Items up to and including the closing parenthesis of this level.
  void parse_list(std::size_t depth) {
    for (;;) {
      if (take(')')) return;
      // Checked only after take(')') fails, so an unclosed list is reported instead of read past.
      if (pos_ >= s_.size()) fail("missing ')'");
      // Commas are skipped singly, so both "(I2,,I3)" and "(I2 I3)" are accepted.
      if (take(',')) continue;  // separators are optional between items
      parse_item(depth);
    }
  }

  void parse_item(std::size_t depth) {
    char c = peek_upper();
    if (c == '\'' || c == '"') {
      parse_literal(s_[pos_]);
      return;
    }
    if (c == '/') {
      ++pos_;
      add(make_op(OpKind::Slash, 1, 0, 0));
      return;
    }
    if (c == ':') {
      ++pos_;
      add(make_op(OpKind::Colon, 1, 0, 0));
      return;
    }
    // A sign is accepted here but rejected below unless P follows. "-2P" parses, and "-2X" fails.
    bool negative = false;
    if (c == '-' || c == '+') {
      negative = c == '-';
      ++pos_;
      if (!at_digit()) fail("expected a scale factor after the sign");
    }
    bool counted = at_digit();
    // A descriptor without a count gets a repeat of 1.
    int count = counted ? number(kMaxCount) : 1;
    c = peek_upper();
    if (c == 'P') {
      if (!counted) fail("P needs a scale factor");
      ++pos_;
      if (count > kMaxScale) fail("scale factor too large");
      // kP is stored with k in the width field, so "-2P" gives a Scale op of width -2.
      add(make_op(OpKind::Scale, 1, negative ? -count : count, 0));
      return;
    }
    if (negative) fail("a sign is allowed only before P");
    // A count of zero is rejected before the descriptor letter is examined, so "0X" fails as well.
    if (counted && count == 0) fail("a repeat count must be positive");
    switch (c) {
      case '(': {
        ++pos_;
        if (depth + 1 >= kMaxGroupDepth) fail("groups nested too deeply");
        std::size_t begin = program_.ops.size();
        add(make_op(OpKind::GroupBegin, count, 0, 0));
        // Only groups at the outermost level set reversion, so the last such group is the one
        // kept.
        if (depth == 0) program_.reversion = begin;
        parse_list(depth + 1);
        std::size_t end = program_.ops.size();
        add(make_op(OpKind::GroupEnd, 1, 0, 0));
        program_.ops.back().link = begin;
        // For "(2(I2,F5.1))" the ops are GroupBegin at 0 with repeat 2, I2 at 1, F5.1 at 2 and
        // GroupEnd at 3. The GroupBegin links to 3 and the GroupEnd links back to 0.
        program_.ops[begin].link = end;
        return;
      }
      // The count becomes the width of a Skip, so a bare X skips one column.
      case 'X':
        ++pos_;
        add(make_op(OpKind::Skip, 1, count, 0));
        return;
      case '/':
        ++pos_;
        add(make_op(OpKind::Slash, count, 0, 0));
        return;
      case 'I':
        ++pos_;
        add(make_op(OpKind::Integer, count, positive_width(), 0));
        return;
      case 'F':
      case 'E': {
        ++pos_;
        int w = positive_width();
        // F and E need ".d": "F8" fails and "F8.0" parses.
        if (!take('.')) fail("expected '.' and the number of decimals");
        int d = number(kMaxDigits);
        add(make_op(c == 'F' ? OpKind::Fixed : OpKind::Exponent, count, w, d));
        return;
      }
      case 'A': {
        ++pos_;
        // A width of -1 marks a plain A. describe prints it as "A", and reads use the variable's
        // length.
        int w = at_digit() ? positive_width() : -1;
        add(make_op(OpKind::Alpha, count, w, 0));
        return;
      }
      default:
        // s_[pos_] shows the descriptor as written, not its upper-case form.
        fail(c == '\0' ? "missing ')'" : std::string("unknown descriptor '") + s_[pos_] + "'");
    }
  }

  int positive_width() {
    int w = number(kMaxWidth);
    if (w == 0) fail("a field width must be positive");
    return w;
  }

  // 'text' or "text"; a doubled delimiter stands for one.
  void parse_literal(char quote) {
    ++pos_;
    std::string text;
    for (;;) {
      if (pos_ >= s_.size()) fail("unterminated literal");
      char ch = s_[pos_++];
      if (ch == quote) {
        if (pos_ < s_.size() && s_[pos_] == quote) {
          text += quote;
          ++pos_;
          continue;
        }
        break;
      }
      text += ch;
    }
    add(make_op(OpKind::Literal, 1, 0, 0));
    program_.ops.back().text = std::move(text);
  }

  // Records whether any op at or after reversion is a value descriptor according to is_value.
  void finish() {
    for (std::size_t i = program_.reversion; i < program_.ops.size(); ++i)
      if (program_.ops[i].is_value()) program_.reversion_takes_values = true;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  LayoutProgram program_;
};

}  // namespace

// Rebuilds a descriptor's text for error messages, without its repeat count: 5E11.3 is shown as
// E11.3.
std::string describe(const Op& op) {
  auto num = [](int v) { return std::to_string(v); };
  switch (op.kind) {
    case OpKind::Integer: return "I" + num(op.width);
    case OpKind::Fixed: return "F" + num(op.width) + "." + num(op.digits);
    case OpKind::Exponent: return "E" + num(op.width) + "." + num(op.digits);
    case OpKind::Alpha: return op.width < 0 ? std::string("A") : "A" + num(op.width);
    case OpKind::Skip: return num(op.width) + "X";
    case OpKind::Slash: return "/";
    case OpKind::Literal: return "'" + op.text + "'";
    case OpKind::Scale: return num(op.width) + "P";
    case OpKind::Colon: return ":";
    case OpKind::GroupBegin: return "(";
    case OpKind::GroupEnd: return ")";
  }
  return "?";
}

// Parsing happens in the constructor, so a malformed text throws std::invalid_argument and no
// Layout is created.
Layout::Layout(std::string_view text)
    : text_(text), program_(std::make_unique<LayoutProgram>(Parser(text).parse())) {}
Layout::~Layout() = default;
// Copies duplicate the parsed program, so two Layouts never share one program.
Layout::Layout(const Layout& other)
    : text_(other.text_), program_(std::make_unique<LayoutProgram>(*other.program_)) {}
Layout& Layout::operator=(const Layout& other) {
  if (this != &other) {
    text_ = other.text_;
    program_ = std::make_unique<LayoutProgram>(*other.program_);
  }
  return *this;
}
// Moves transfer the program pointer without copying it, and the moved-from Layout is left holding
// none.
Layout::Layout(Layout&&) noexcept = default;
Layout& Layout::operator=(Layout&&) noexcept = default;

}  // namespace textio
