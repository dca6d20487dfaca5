#pragma once
// What every fuzz target shares: a private working directory (the readers
// open their files by fixed names in the working directory), the input
// written there as a file, and a console that swallows what the readers
// write.  Built only with clang and libFuzzer (MT2D_FUZZ=ON).

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "textio/units.h"

namespace fuzz {

// Runs `read`; a refusal of the input (the record library's stop, or the
// program's own exception `Refusal` for a value its checks refuse) is an
// expected end, anything else reaches the fuzzer.
template <class Refusal, class Read>
void refusal_is_an_end(Read&& read) {
  try {
    read();
  } catch (const textio::Stop&) {
  } catch (const Refusal&) {
  }
}

// Creates a scratch directory under $TMPDIR (or /tmp), makes it the working
// directory and removes it with its files when the process exits.  Called
// once, from LLVMFuzzerInitialize.
void enter_scratch_dir();

// Writes the fuzzer's input, byte for byte, to `name` in the working
// directory.
void write_input(const std::string& name, const std::uint8_t* data, std::size_t size);

// The text of `path` relative to the source tree (examples, test decks).
std::string source_file(const std::string& path);

// Writes `text` to `name` in the working directory.
void write_text(const std::string& name, const std::string& text);

// An output stream that discards everything.
std::ostream& null_console();

}  // namespace fuzz
