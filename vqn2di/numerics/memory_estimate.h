#pragma once
// The memory a vqn2di problem takes, estimated from its sizes before the
// tables are allocated: the model and its parameters, the data tables, the
// roughness matrix, the work of one period's forward and adjoint solutions
// (coefficients, matrix and factor, solver vectors) and the fields that an
// evaluation keeps for the curvature pass (one field per period and mode).

namespace vqn2di {

struct ProblemSize {
  int ny = 0;          // grid columns
  int nz = 0;          // earth rows
  bool tm = false;     // TM selected
  bool te = false;     // TE selected (eight air rows on top)
  int nparam = -1;     // inversion parameters; -1: not known, every earth cell
  int tm_periods = 0;  // periods with TM data (forward solutions per evaluation)
  int te_periods = 0;  // periods with TE data
  int nper = 0;        // rows of the data tables (distinct periods)
  int nsta = 0;        // columns of the data tables (distinct stations)
};

// Bytes the run takes at its peak, the program itself included.  The fields
// kept per period dominate large problems; the estimate follows the growth
// of their store (a vector that grows to size + max(size, request)).
double estimate_bytes(const ProblemSize& size);

}  // namespace vqn2di
