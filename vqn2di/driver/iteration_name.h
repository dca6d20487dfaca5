#pragma once
// The name of the iteration model file of an accepted iteration.

#include <optional>
#include <string>

namespace vqn2di {

// Position (counting from 1) of the first ".mod" in the model-file variable,
// 0 when there is none.
std::size_t mod_position(const std::string& modfil);

// The iteration file name built from the model file variable and the
// iteration number: the text before the first ".mod", "_", the iteration
// number in three digits with leading zeros, ".rit".  No name (nullopt) when
// ".mod" is missing or starts the name.
std::optional<std::string> iteration_file_name(const std::string& modfil, int iter);

}  // namespace vqn2di
