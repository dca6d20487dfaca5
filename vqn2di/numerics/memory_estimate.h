#pragma once
// The memory a vqn2di problem takes, estimated from its sizes before the
// tables are allocated: the model and its parameters, the data tables, the
// roughness matrix, the work of one period's forward and adjoint solutions
// (coefficients, matrix and factor, solver vectors) for every worker that
// gets a period, and what each period of an evaluation keeps: its field for
// the curvature pass and its gradient terms.

namespace vqn2di {

struct ProblemSize {
  int ny = 0;          // grid columns
  int nz = 0;          // earth rows
  bool tm = false;     // TM selected
  bool te = false;     // TE selected (air rows on top)
  int nair = 8;        // air rows of the TE model
  int nparam = -1;     // inversion parameters; -1: not known, every earth cell
  int tm_periods = 0;  // periods with TM data (forward solutions per evaluation)
  int te_periods = 0;  // periods with TE data
  int nper = 0;        // rows of the data tables (distinct periods)
  int nsta = 0;        // columns of the data tables (distinct stations)
  int workers = 1;     // workers sharing the periods, each with one period's work
  // The direct solver (--solver direct, direct-kept): the memory one
  // factorisation of each mode's system holds, 0 for the conjugate
  // gradients; whether every period keeps its own (direct-kept).
  double tm_factor_bytes = 0.0;
  double te_factor_bytes = 0.0;
  bool factors_kept = false;
};

// Bytes the run takes at its peak, the program itself included.  The fields
// and gradient terms kept per period dominate large problems; the estimate
// follows the growth of the vectors that hold them (to size + max(size,
// request) when full).
double estimate_bytes(const ProblemSize& size);

struct Grid;
struct Model;

// Sets the factor sizes of the direct solver from the analysis of each
// selected mode's system on this grid (the pattern alone matters: one
// period's coefficients of the model stand for all).
void add_direct_factors(const Grid& grid, const Model& model, bool kept, ProblemSize& size);

}  // namespace vqn2di
