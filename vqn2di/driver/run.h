#pragma once

namespace vqn2di {

// Runs the program with its command line; returns the process exit status
// (0 for a normal end, non-zero after an error end).
int run(int argc, char** argv);

}  // namespace vqn2di
