#pragma once
// One mode pass of the finite-element forward calculation: the reference
// layered field sampled on the mesh, the banded system for the secondary
// field (two-dimensional field minus the reference) and its solution.

#include <array>

#include "kf2d/numerics/layered.h"
#include "kf2d/numerics/model.h"

namespace kf2d {

inline constexpr int MODE_TE = 2;
inline constexpr int MODE_TM = 3;

// Everything one pass builds; overwritten by the next pass.  Sized on the
// first pass, reused without further allocation.
struct FemPass {
  int IDX = 0;      // mode of the pass: 2 TE, 3 TM
  int IF = 0;       // frequency index
  float FREQ = 0.0f;
  FrequencyConstants fc;

  int KFIRST = 1;   // first node row of the active mesh
  int NZA = 0;      // node rows of the active mesh
  int NN = 0;       // equations
  int NB = 0;       // stored band entries per row, NZA + 2
  FArray1<int> NRX;  // (j) equation of the top of ground or sea floor

  // Edge responses of this pass (left, right) and the reference side.
  std::array<EdgeResponse, 3> EDGE;  // [1] left, [2] right
  int REFSIDE = 1;
  LayeredSolution ref;   // the reference solution, kept for the pass

  // Reference sampling (rows KFIRST..NODEZ-1 for elements, ..NODEZ nodes).
  FArray1<cdouble> PSIG;  // (k) reference conductivity + i OEPS
  FArray2<cdouble> PE;    // (k, t) reference field at sub-triangle centroids
  FArray2<cdouble> PEY;   // (k, 1..4) TM: E kind at zt, zt+h/4, zt+3h/4, zt+h
  FArray1<cdouble> BP;    // (k) reference value of the solved field at node rows
  FArray1<cdouble> BQ;    // (k) reference companion horizontal field

  // The system: A(p, n) upper band (factors after the solve), F(n) load
  // (secondary field after the solve), CEN(i, k, j) condensation
  // coefficients of each element's centre node.
  FArray2<cfloat> A;
  FArray1<cfloat> F;
  FArray3<cdouble> CEN;
};

// Equation number of node (k, j) in the pass's numbering.
inline int equation(const FemPass& p, int k, int j) { return (j - 1) * p.NZA + (k - p.KFIRST + 1); }

// Mode of pass IPASS for the deck mode IDX0: 2 (TE) or 3 (TM).  The deck
// mode must be 1, 2 or 3 (the driver rejects other values); the numerics
// treat any mode other than 2 as TM.
int pass_mode(int IDX0, int IPASS);

// Solves the edge layerings (their responses in p.EDGE), chooses the
// reference side, solves it and samples it on the active mesh of p.
void reference_sampling(const MeshModel& m, const EdgeLayerings& edges, FemPass& p);

// Builds the system of the pass (mode, active mesh, reference, assembly,
// boundary rows) without solving it.
void assemble_system(const MeshModel& m, const EdgeLayerings& edges, int IDX0, int IPASS, int IF,
                     FemPass& p);

// Builds and solves the pass: mode, active mesh, reference, assembly,
// boundary rows, band solution.  On return p.F holds the secondary field
// and p.A the factors.
void assemble_pass(const MeshModel& m, const EdgeLayerings& edges, int IDX0, int IPASS, int IF,
                   FemPass& p);

}  // namespace kf2d
