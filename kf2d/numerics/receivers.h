#pragma once
// Receiver fields and MT responses of a mode pass: total solved field,
// companion horizontal and vertical fields from numerical derivatives of
// the secondary field, normalised listing values, impedance, apparent
// resistivity, phase and tipper.

#include <array>
#include <vector>

#include "kf2d/numerics/fem_pass.h"
#include "kf2d/numerics/model.h"

namespace kf2d {

// A numerical derivative of the secondary field on the nodes of one line.
//   form 0: no derivative (value 0);
//   form 2: (F(n[1]) - F(n[0])) / h1, in single precision;
//   form 3: three_point_derivative over n[0], n[1], n[2] with spacings h1,
//           h2, evaluated at the first (s < 0), middle (s = 0) or last
//           (s > 0) node.
struct Stencil {
  int form = 0;
  std::array<int, 3> n{0, 0, 0};
  float h1 = 0.0f;
  float h2 = 0.0f;
  int s = 0;
};

// The decisions taken for one receiver column: node row KR of the
// receiver, element row kr used for vertical differences (KR on land,
// KR - 1 under sea), ISEAF (-1 land, +1 sea floor), ISIDE (-1 left,
// 0 centred, +1 right), slope angle THETA (radians, 0 in TE) and the two
// derivative stencils.
struct ReceiverStencil {
  int J = 0;
  int KR = 0;
  int kr = 0;
  int ISEAF = -1;
  int ISIDE = 0;
  float THETA = 0.0f;
  int NRX = 0;
  Stencil vertical;    // DUZ
  Stencil horizontal;  // DUY
};

// Per receiver of the current pass; read by the sensitivities.
struct ReceiverState {
  FArray1<int> IRSEA;        // (ir) -1 sea-floor receiver, -99 otherwise
  FArray1<cdouble> SRC;      // (ir) divisor of the companion fields
  FArray1<cdouble> U, V, W;  // (ir) solved, companion and vertical field
  FArray1<ReceiverStencil> ST;  // (ir) decisions of receiver_fields
};

// The values of one receiver that the field tables of the listing show.
struct ReceiverRecord {
  int ir = 0;
  int J = 0;      // node column
  float Y = 0.0f; // horizontal coordinate, m
  std::array<cfloat, 4> values{};  // TE: EXN, HYN, HZN, TIP; TM: HXN, EYN, EZN, TPE
  float RHO = 0.0f;    // apparent resistivity, ohm-m
  float PHASE = 0.0f;  // degrees
};

// Derivative of the quadratic through (a, ua), (b, ub), (c, uc) with
// spacings h1 = b - a and h2 = c - b, at a (s < 0), b (s = 0) or c (s > 0).
cdouble three_point_derivative(cdouble ua, cdouble ub, cdouble uc, float h1, float h2, int s);

// Slope angle of the ground surface at node (KR, J), interior columns.
float surface_slope(const MeshModel& m, int J, int KR);

// The stencil decisions for a receiver on node column J in pass p.
ReceiverStencil receiver_stencil(const MeshModel& m, const FemPass& p, int J);

// Companion fields V, W, the divisor SRC and the sea flag of receiver ir on
// node column J.
void receiver_fields(const MeshModel& m, const FemPass& p, int J, int ir, ReceiverState& rs);

// Responses of every receiver ir = 1..NRC for frequency p.IF: fills rs,
// stores RXY/PXY/KZY (TE) or RYX/PYX/KTM (TM) in `resp`, and returns the
// listing values of each receiver in `records` (resized to NRC).
void receiver_responses(const MeshModel& m, const FemPass& p, ReceiverState& rs, Responses& resp,
                        std::vector<ReceiverRecord>& records);

// First receiver (1-based) whose column has no ground below its air or sea
// rows (its receiver would sit on the bottom row of the mesh), or 0.
int receiver_without_ground(const MeshModel& m);

}  // namespace kf2d
