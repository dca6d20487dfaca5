#pragma once
// The parsed form of a layout and the walk over it that formatted writes and
// formatted reads share.  Internal to the record library.

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace textio {

enum class OpKind : unsigned char {
  Integer,     // Iw
  Fixed,       // Fw.d
  Exponent,    // Ew.d
  Alpha,       // Aw, or A (width < 0)
  Skip,        // nX
  Slash,       // /
  Literal,     // 'text'
  Scale,       // kP
  Colon,       // :
  GroupBegin,  // n(
  GroupEnd,    // )
};

struct Op {
  OpKind kind = OpKind::Literal;
  int repeat = 1;   // repeat count of a value descriptor, slash or group
  int width = 0;    // w; the n of nX; the k of kP
  int digits = 0;   // d
  std::size_t link = 0;  // GroupBegin: index of its GroupEnd; GroupEnd: index of its GroupBegin
  std::string text;      // Literal
  bool is_value() const {
    return kind == OpKind::Integer || kind == OpKind::Fixed || kind == OpKind::Exponent ||
           kind == OpKind::Alpha;
  }
};

inline constexpr std::size_t kMaxGroupDepth = 16;

struct LayoutProgram {
  std::vector<Op> ops;
  // Where descriptors are taken again when the closing parenthesis is
  // reached with values left: the last top-level group, or the start.
  std::size_t reversion = 0;
  // Whether the part from `reversion` to the end holds a value descriptor;
  // without one, values left over could never be placed.
  bool reversion_takes_values = false;
};

// Walks `program` for one write or read.  The visitor supplies:
//   bool more()                     values (or variables) remain
//   void value(const Op&, int k)    one value descriptor, scale factor k
//   void literal(const std::string&)
//   void skip(int n)                nX
//   void next_record()              '/' or format reversion
// The walk stops at the first value descriptor (or ':') met with nothing
// left, or at the closing parenthesis with nothing left.
template <class Visitor>
void walk_layout(const LayoutProgram& program, const std::string& layout_text, Visitor& visitor) {
  struct Frame {
    std::size_t begin;
    int left;
  };
  std::array<Frame, kMaxGroupDepth> frames{};
  std::size_t depth = 0;
  int scale = 0;
  std::size_t pc = 0;
  const std::vector<Op>& ops = program.ops;
  for (;;) {
    if (pc == ops.size()) {
      if (!visitor.more()) return;
      if (!program.reversion_takes_values)
        throw std::invalid_argument("layout " + layout_text + " has no field for the remaining values");
      visitor.next_record();
      pc = program.reversion;
      depth = 0;
      continue;
    }
    const Op& op = ops[pc];
    switch (op.kind) {
      case OpKind::GroupBegin:
        frames[depth++] = Frame{pc, op.repeat};
        ++pc;
        break;
      case OpKind::GroupEnd:
        if (--frames[depth - 1].left > 0) {
          pc = frames[depth - 1].begin + 1;
        } else {
          --depth;
          ++pc;
        }
        break;
      case OpKind::Literal:
        visitor.literal(op.text);
        ++pc;
        break;
      case OpKind::Skip:
        visitor.skip(op.width);
        ++pc;
        break;
      case OpKind::Slash:
        for (int r = 0; r < op.repeat; ++r) visitor.next_record();
        ++pc;
        break;
      case OpKind::Scale:
        scale = op.width;
        ++pc;
        break;
      case OpKind::Colon:
        if (!visitor.more()) return;
        ++pc;
        break;
      default:
        for (int r = 0; r < op.repeat; ++r) {
          if (!visitor.more()) return;
          visitor.value(op, scale);
        }
        ++pc;
        break;
    }
  }
}

// Text of one descriptor for messages, e.g. "F9.1".
std::string describe(const Op& op);

}  // namespace textio
