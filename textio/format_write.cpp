// Formatted writes: values placed into records through a layout.

#include "textio/format_write.h"

#include <stdexcept>
#include <vector>

#include "textio/layout_program.h"
#include "textio/number_format.h"

namespace textio {
namespace {

// Walks the value list; a complex value counts as two reals.
class WriteVisitor {
 public:
  // The caller's buffer becomes the record under construction. It is cleared so that leftover text
  // from an earlier call does not start the first record.
  WriteVisitor(const Layout& layout, const Values& values, std::string& record, RecordSink& sink)
      : layout_(layout), items_(values.items()), record_(record), sink_(sink) {
    record_.clear();
  }

  bool more() const { return index_ < items_.size(); }

  // Iw requires an integer item, Fw.d and Ew.d require a real or complex item, and every other
  // kind falls to the character branch.
  void value(const Op& op, int scale) {
    const Item& item = items_[index_];
    switch (op.kind) {
      case OpKind::Integer:
        if (item.kind() != Item::Kind::Integer) mismatch(op, "an integer");
        put_integer_field(record_, item.integer(), op.width);
        advance(false);
        return;
      case OpKind::Fixed:
      case OpKind::Exponent: {
        bool complex = item.kind() == Item::Kind::ComplexSingle || item.kind() == Item::Kind::ComplexDouble;
        if (!complex && item.kind() != Item::Kind::Single && item.kind() != Item::Kind::Double)
          mismatch(op, "a real");
        // part_ chooses which half of a complex item to write. For a plain real it is always 0, so
        // real() is written.
        double x = part_ == 0 ? item.real() : item.imag();
        if (op.kind == OpKind::Fixed)
          put_fixed_field(record_, x, op.width, op.digits, scale);
        else
          put_exponent_field(record_, x, op.width, op.digits, scale);
        // A complex item stays current after its real part, so the next F or E field writes its
        // imaginary part.
        advance(complex);
        return;
      }
      default:
        if (item.kind() != Item::Kind::Text) mismatch(op, "a character");
        put_alpha_field(record_, item.text(), op.width);
        advance(false);
        return;
    }
  }

  // Literals and skips only append to the record. Unlike reads, there is no column to move back or
  // past.
  void literal(const std::string& text) { record_.append(text); }
  void skip(int n) { record_.append(static_cast<std::size_t>(n), ' '); }
  // The finished record goes to the sink, and the buffer then starts the next record empty.
  void next_record() {
    sink_.put(record_);
    record_.clear();
  }
  // Puts the record still being built when the walk ends. As a result every write emits at least
  // one record, possibly an empty one.
  void finish() { sink_.put(record_); }

 private:
  void advance(bool complex) {
    // Trace for a complex item: the first call sets part_ to 1 and keeps the item, and the second
    // call resets part_ and moves to the next item.
    if (complex && part_ == 0) {
      part_ = 1;
      return;
    }
    part_ = 0;
    ++index_;
  }

  [[noreturn]] void mismatch(const Op& op, const char* wanted) const {
    throw std::invalid_argument("layout " + layout_.text() + ": field " + describe(op) + " needs " + wanted +
                                " value, got value " + std::to_string(index_ + 1) + " of another kind");
  }

  const Layout& layout_;
  const std::vector<Item>& items_;
  std::size_t index_ = 0;
  int part_ = 0;
  std::string& record_;
  RecordSink& sink_;
};

class CollectSink final : public RecordSink {
 public:
  void put(std::string_view record) override { records.emplace_back(record); }
  std::vector<std::string> records;
};

// Keeps only the first record put. Later ones are discarded, and done is set even when the first
// record is empty.
class FirstRecordSink final : public RecordSink {
 public:
  void put(std::string_view record) override {
    if (!done) first.assign(record);
    done = true;
  }
  std::string first;
  bool done = false;
};

}  // namespace

// finish must follow the walk, because the last record reaches the sink only through finish.
void format_write(const Layout& layout, const Values& values, std::string& buffer, RecordSink& sink) {
  WriteVisitor visitor(layout, values, buffer, sink);
  walk_layout(layout.program(), layout.text(), visitor);
  visitor.finish();
}

std::vector<std::string> format_records(const Layout& layout, const Values& values) {
  CollectSink sink;
  std::string buffer;
  format_write(layout, values, buffer, sink);
  return std::move(sink.records);
}

// Only the first record is returned. Records started by a slash in the layout are dropped.
std::string write_to_string(const Layout& layout, const Values& values) {
  FirstRecordSink sink;
  std::string buffer;
  format_write(layout, values, buffer, sink);
  return std::move(sink.first);
}

}  // namespace textio
