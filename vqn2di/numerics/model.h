#pragma once
// The model grid of vqn2di and the model on it.
//
// `ny` columns i = 1..ny of width dy(i) by `nz` earth rows j = 1..nz of
// thickness dz(j), the last earth row being the basement.  The TE model adds
// `nair` air rows of 1.0e6 ohm-m on top (the eight rows of kAirThickness, or
// the finer air of AirRows::fine): its rows r = 1..nzt have the thicknesses
// dzt(r) and the resistivities TeResistivity(r,i): the air value in rows
// 1..nair, rho(j,i) in row nair+j (read through rho, not held twice).  Rows
// itop(i)..nz of column i are inversion parameters (natural logarithms of
// the resistivities), numbered column by column and top to bottom within a
// column.

#include <array>
#include <vector>

#include "vqn2di/numerics/arrays.h"

namespace vqn2di {

inline constexpr int kAirRows = 8;
inline constexpr float kAirResistivity = 1.0e6f;
// Thicknesses of the TE air rows, top to bottom, in metres.
inline constexpr std::array<float, kAirRows> kAirThickness = {
    100000.0f, 30000.0f, 10000.0f, 3000.0f, 1000.0f, 300.0f, 100.0f, 30.0f};

// The TE air.  The eight rows above grow by 3.3 a row up to 144 km: enough
// for the impedances, which see the air only through the field at the
// surface, but too coarse for the field's lateral change in the air, which
// the tipper measures (on a contact-and-block model their tipper is off by
// up to 0.045 at 100 s).  The fine air starts with the same 30 m row at the
// surface and grows by 1.5 a row to the same height, 150 km (20 rows).  A
// taller air was closer still to the tipper under 3000 km of air, but its
// tall, narrow top cells slow the conjugate gradients so much that their
// stopping test ends them short of the solution: an inversion then stalls.
enum class AirRows { specified, fine };
inline constexpr float kFineAirFirst = 30.0f;
inline constexpr float kFineAirGrowth = 1.5f;
inline constexpr double kFineAirHeight = 1.5e5;

struct Grid {
  int ny = 0;            // columns
  int nz = 0;            // earth rows
  int nair = kAirRows;   // air rows of the TE model
  int nzt = 0;           // nz + nair, rows of the TE model
  Array1<float> dy;      // column widths (ny)
  Array1<float> dz;      // earth row thicknesses (nz)
  Array1<float> dzt;     // TE row thicknesses (nzt): air rows, then dz
  Array1<int> itop;      // surface row of each column (ny), 1..nz+1

  int nrt() const { return nzt - 1; }       // TE field-point rows
  int ntm() const { return ny * nz; }       // TM field points
  int nte() const { return ny * nrt(); }    // TE field points
};

struct Model {
  Array2<float> rho;     // TM/earth resistivities (nz x ny), ohm-m
  Array2<float> prior;   // starting model (nz x ny)
  int nparam = 0;        // number of inversion parameters
  Array1<float> fixmask; // 1.0 for a clamped parameter, else 0.0 (nparam)
};

// Sum over the columns of (nz + 1 - itop(i)).
int count_params(const Grid& grid);

// Number of the first parameter of column i (the cell (itop(i), i)); for a
// column without parameters, the number the next parameter would have.
int first_param(const Grid& grid, int i);

// Sets nair, nzt and dzt (air rows, then dz) from dz.
void set_te_rows(Grid& grid, AirRows air = AirRows::specified);

// Thicknesses of the fine air rows, top to bottom.
std::vector<float> fine_air_rows();

// The TE model seen through the earth model: row r of column i is an air
// row (1.0e6 ohm-m) for r <= nair and earth row r - nair of rho below.
class TeResistivity {
 public:
  TeResistivity(const Grid& grid, const Array2<float>& rho) : nair_(grid.nair), rho_(rho) {}
  float operator()(int r, int i) const { return r <= nair_ ? kAirResistivity : rho_(r - nair_, i); }

 private:
  int nair_;
  const Array2<float>& rho_;
};

}  // namespace vqn2di
