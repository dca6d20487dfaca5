#pragma once

namespace kf2d {

// Runs the program with its command line; returns the process exit status
// (0 for a normal end, non-zero after an error end).
int run(int argc, char** argv);

}  // namespace kf2d
