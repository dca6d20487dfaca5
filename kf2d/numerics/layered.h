#pragma once
// One-dimensional layered earth under a plane wave at normal incidence
// (time factor e^(+i omega t), depth z positive downwards): the layerings
// of the two vertical mesh edges, the solution of a layering at one
// frequency, its fields at any depth, and the apparent resistivity and
// phase of an edge.

#include "kf2d/numerics/model.h"

namespace kf2d {

// Per-frequency constants, single precision, evaluated in this order:
// omega = FREQ * 2 pi, OMU = omega * mu0, OEPS = omega * eps0.
struct FrequencyConstants {
  float OMEGA = 0.0f;
  float OMU = 0.0f;
  float OEPS = 0.0f;
};
FrequencyConstants frequency_constants(float freq);

// Degrees per radian: the single-precision 57.29578, exactly.
inline constexpr double RAD_TO_DEG = 57.2957763671875;

// A working layering (NLAY layers, DL(1..NLAY-1) interface depths below
// its top, RHOL(1..NLAY) resistivities) and the state of its solution.
// Sized once for up to `maxlay` layers.
struct LayeredSolution {
  int NLAY = 0;
  FArray1<float> DL;     // (1..NLAY-1)
  FArray1<float> RHOL;   // (1..NLAY)
  FArray1<cdouble> KW;   // (0..NLAY) wave numbers, 0 = air
  FArray1<double> THK;   // (1..NLAY-1) thicknesses
  FArray1<cdouble> AT;   // (1..NLAY-1) i KW THK
  FArray1<cdouble> EXL;  // (1..NLAY-1) exp(-i KW THK)
  FArray1<cdouble> THL;  // (1..NLAY-1) tanh(i KW THK)
  FArray1<cdouble> EXL2; // (1..NLAY-1) EXL^2
  FArray1<cdouble> RC;   // (0..NLAY-1) upgoing/downgoing ratio at the layer bottom
  FArray1<cdouble> TC;   // (1..NLAY) downgoing amplitude at the layer top
};

// Sizes the working tables for layerings of up to maxlay layers.
void size_layered_solution(LayeredSolution& ls, int maxlay);
// Copies the layering of side s (1 left, 2 right) into the working set.
void load_layering(const EdgeLayerings& edges, int s, LayeredSolution& ls);

// Solves the working layering at one frequency (fills KW..TC).
void layered_solution(float OMU, float OEPS, LayeredSolution& ls);

inline constexpr int E_KIND = 1;  // field along the layering's E direction
inline constexpr int H_KIND = 2;  // (i/OMU) dE/dz

// Field of the solved layering at depth z below its top.
cdouble layered_field(const LayeredSolution& ls, float OMU, float z, int kind);

// |z| as m * sqrt(1 + (n/m)^2), m and n the larger and smaller of
// |Re z| and |Im z| (0 when both are 0).
double scaled_modulus(cdouble z);

// Builds ISURF, ISEA, NLAY, RHOL and DL of both edges from the mesh.
void build_edge_layerings(const MeshModel& m, EdgeLayerings& edges);
// Takes the layer resistivities of both edges again from SIGE (after a
// model update); the interface depths do not change.
void refresh_edge_resistivities(const MeshModel& m, EdgeLayerings& edges);

// Apparent resistivity (ohm-m) and phase (degrees) of an edge layering at
// its surface, or at the sea floor when the edge's top element is sea.
struct EdgeResponse {
  float RHA = 0.0f;
  float PHA = 0.0f;
};
// Loads and solves side s in `work` (which it overwrites).
EdgeResponse edge_response(const MeshModel& m, const EdgeLayerings& edges, int s,
                           const FrequencyConstants& fc, LayeredSolution& work);

// Element column and outer sub-triangle of the edge of side s.
int edge_column(const MeshModel& m, int s);
int outer_subtriangle(int s);

}  // namespace kf2d
