#pragma once
// Record layouts: the Fortran-style edit-descriptor notation in which every
// listing, response file and deck of the two programs is written.
//
// A Layout is parsed once from its text, e.g. "(1X,I2,I4,F9.1,I4,1P,5E11.3)",
// and reused for every write.  Supported: Iw, Fw.d, Ew.d, kP, nX, Aw, A, /,
// 'text', n(...), repeat counts (10E12.4) and ':'; format reversion to the
// last top-level group; list exhaustion before the next value descriptor.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "textio/values.h"

namespace textio {

struct LayoutProgram;  // parsed descriptor list (implementation detail)

class Layout {
 public:
  // Parses `text` (outer parentheses included).  Throws std::invalid_argument
  // on a malformed layout: layouts are program text, so this is a bug.
  explicit Layout(std::string_view text);
  ~Layout();
  Layout(const Layout&);
  Layout& operator=(const Layout&);
  Layout(Layout&&) noexcept;
  Layout& operator=(Layout&&) noexcept;

  const std::string& text() const { return text_; }
  const LayoutProgram& program() const { return *program_; }

 private:
  std::string text_;
  std::unique_ptr<LayoutProgram> program_;
};

// Formats one write: the records it produces, without line terminators.
std::vector<std::string> format_records(const Layout& layout, const Values& values);

// A formatted write into a character variable: the first record.
std::string write_to_string(const Layout& layout, const Values& values);

// A free-format (list-directed) write: one record.
std::string format_free(const Values& values);

}  // namespace textio
