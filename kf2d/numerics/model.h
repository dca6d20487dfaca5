#pragma once
// The mesh and model of a kf2d run: the values of the model deck in2dmt and
// the tables built from them (geometry, code table, edge layerings), plus
// the response tables filled by the forward calculation.  Plain structs,
// created once at start-up by the driver, sized from the deck, and passed by
// reference to the routines that read or fill them.
//
// Upper-case names are those of the deck and listings.  Index conventions:
//   node columns j = 1..NODEY, node rows k = 1..NODEZ (air rows first);
//   element (k, j) lies between node rows k, k+1 and node columns j, j+1;
//   sub-triangle t = 1 top, 2 left, 3 bottom, 4 right.

#include <complex>
#include <string>
#include <string_view>

#include "kf2d/numerics/farray.h"

namespace kf2d {

using cfloat = std::complex<float>;
using cdouble = std::complex<double>;

// Node-row limit (air rows included) that the driver tests with its message.
inline constexpr int IPZ = 149;
// Nominal node-column limit, listed in the start-stop log; tables are sized
// from the deck instead of being limited to it.
inline constexpr int IPY = 125;
// Air element rows added above the deck's mesh when TE is solved.
inline constexpr int NAIR_TE = 10;
// Highest code index; 61 is reserved for sea water, 0 for air.
inline constexpr int MAXCODE = 61;
inline constexpr int AIR_CODE = 0;
inline constexpr int SEA_CODE = 61;
// Largest NRES accepted from a deck (the table holds indices 0..61).
inline constexpr int MAXRES = 61;
inline constexpr float SIGAIR = 1.0e-18f;  // S/m
inline constexpr float SIGSEA = 3.333333f;  // S/m (0.3 ohm-m)
// Code characters; the index of a character is its position here.
inline constexpr std::string_view CODE_ALPHABET =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Mesh and model of the deck (in2dmt) with the tables derived from it.
struct MeshModel {
  std::string TITLE;  // 80 characters
  int IDX = 0;        // deck mode: 1 TE and TM, 2 TE only, 3 TM only
  int NODEY = 0;      // node columns
  int NODEZ = 0;      // node rows, air rows included once NAIR is known
  int NRES = 0;       // resistivities in the table
  int NFREQ = 0;      // frequencies
  int NEXEC = 0;      // run kind: 0 printout, 1 forward, 2 inversion
  int NAIR = 0;       // air element rows: 10 when TE is solved, else 0
  int NSURF = 1;      // node row of the earth's surface, NAIR + 1

  FArray1<float> RES;   // (0..61): ohm-m as read, S/m after code_table
  FArray1<float> FREQ;  // (1..NFREQ) Hz
  FArray1<float> DY;    // (1..NODEY-1) element column widths (m once scaled)
  FArray1<float> DZ;    // (1..NODEZ-1) element row heights, air rows first

  int NRC = 0;          // receivers
  FArray1<int> IRC;     // (1..NRC) node column of each receiver
  int NREF = 1;         // node column with horizontal coordinate 0

  FArray3<char> CODE;   // (k, t, j) resistivity code characters
  FArray1<float> Y;     // (1..NODEY) horizontal coordinates, m
  FArray1<float> Z;     // (1..NODEZ) depths, m, 0 at row NSURF
  FArray3<int> ICODE;   // (k, t, j) code index 0..61
  FArray3<float> SIGE;  // (k, t, j) conductivity, S/m
  FArray1<int> KTOP;    // (1..NODEY) air/sea element rows below NSURF
};

// Sizes the mesh tables of `m` from NODEY and NODEZ (air rows included):
// DY, DZ, CODE (blank), Y, Z, ICODE (0), SIGE, KTOP, and RES(0..61).
// Values already in RES are kept.
void size_mesh_tables(MeshModel& m);
// Sizes FREQ(1..nfreq) and sets NFREQ; values are kept where they exist.
void size_frequencies(MeshModel& m, int nfreq);
// Sizes IRC(1..nrc) and sets NRC; values are kept where they exist.
void size_receivers(MeshModel& m, int nrc);

// The one-dimensional layering of each vertical edge of the mesh, side
// s = 1 (left, element column 1) and s = 2 (right, element column NODEY-1).
struct EdgeLayerings {
  FArray1<int> ISURF;   // (s) top node row of the edge's layered earth
  FArray1<int> ISEA;    // (s) one below the deepest sea row at the edge top
  FArray1<int> NLAY;    // (s) number of layers, NODEZ - ISURF(s)
  FArray2<float> RHOL;  // (m, s) layer resistivity, ohm-m
  FArray2<float> DL;    // (m, s) depth of the bottom of layer m below the edge top
};

// Response tables of the forward calculation, indexed (IF, ir).
struct Responses {
  FArray2<float> RXY, PXY;  // TE apparent resistivity (ohm-m) and phase (deg)
  FArray2<float> RYX, PYX;  // TM apparent resistivity and phase
  FArray2<cfloat> KZY;      // TE tipper
  FArray2<cfloat> KTM;      // TM ratio of vertical to horizontal field
};

// Sizes the response tables to nfreq frequencies by nrc receivers (zeros).
void size_responses(Responses& r, int nfreq, int nrc);

}  // namespace kf2d
