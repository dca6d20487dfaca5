#pragma once
// The sparse direct solver behind `--solver direct`: sequential MUMPS,
// LDL^T of the complex symmetric system (SYM = 2).  The analysis (fill-
// reducing ordering and symbolic factorisation) depends only on the
// sparsity pattern, the same for every period of a mode and every model of
// the run: a solver keeps the analyses of the last two patterns it saw (a
// worker alternates between the TM and the TE system) and only refactors
// the values for each period.  When a factorisation fails the solver falls
// back to the incomplete factor and conjugate gradients for that system.
// Each solver calls a copy of the library of its own (mumps_library.h), so
// that the workers of an evaluation factor and solve side by side.

#include <memory>

#include "vqn2di/numerics/linear_solver.h"

namespace vqn2di {

// Fill-reducing orderings of the sequential build (MUMPS ICNTL(7)).
enum class DirectOrdering { Amd = 0, Amf = 2, Scotch = 3, Pord = 4, Qamd = 6, Auto = 7 };

struct DirectOptions {
  bool single = false;  // factor and solve in single precision (cmumps)
  DirectOrdering ordering = DirectOrdering::Amf;  // the fastest measured
};

// nullptr when the build has no MUMPS.
std::unique_ptr<LinearSolver> make_direct_solver(const DirectOptions& options = {});

// The memory, in bytes, that the analysis of the assembled system a of n
// unknowns expects one factorisation of a system of its pattern to hold
// (MUMPS's estimate for the factors and their work space); 0 without MUMPS
// or when the analysis fails.
double direct_factor_bytes(int n, const SystemMatrix& a, const DirectOptions& options = {});

}  // namespace vqn2di
