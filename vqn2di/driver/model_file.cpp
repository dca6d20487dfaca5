#include "vqn2di/driver/model_file.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "checks/ranges.h"
#include "vqn2di/driver/limits.h"
#include "vqn2di/numerics/parameter_map.h"

namespace vqn2di {

namespace {

constexpr int kModelUnit = 1;
constexpr int kFixUnit = 2;
constexpr int kColumnGroup = 15;  // columns per group of a model given by values
constexpr int kIgnoredRecords = 3;

enum class Pass { TM, TE };

// What the model file holds, whichever model it is read for.
struct ModelBody {
  Array1<float> dy;
  Array1<float> dz;
  Array2<float> earth;  // resistivity of every earth cell (nz x ny)
  Array1<int> itop;
};

std::string in_model(const Settings& s) { return " in modelfile: " + padded(s.modfil); }

void open_model(RunIo& io, const Settings& s) {
  const int ios = open_for_reading(io, kModelUnit, s.modfil);
  if (ios != 0) fail(io, {"*** Error ", ios, " opening modelfile: " + padded(s.modfil)});
}

// Record 1 and its checks.  The TM pass leaves an unreadable record 1 to the
// record layer; the TE pass reports it with its status code.  With --large
// the grid has no limit but the memory of the machine.
void read_dimensions(RunIo& io, const Settings& s, Pass pass, int& ny, int& nz) {
  const std::string where = "in " + named_file("modelfile", s.modfil);
  const std::string columns = std::to_string(kMaxColumns) + " grid columns";
  if (pass == Pass::TM) {
    io.units.read_free(kModelUnit, {&ny, &nz});
    if (ny > kMaxColumns && !io.large)
      fail_limit(io, {"*** Error: Horizontal model size exceeds dimensions", ny, kMaxColumns},
                 {columns, ny, where});
    if (nz > kMaxRows && !io.large)
      fail_limit(io, {"*** Error: Vertical model size exceeds dimensions"},
                 {std::to_string(kMaxRows) + " grid rows", nz, where});
  } else {
    try {
      io.units.read_free(kModelUnit, {&ny, &nz});
    } catch (const textio::Stop& stop) {
      fail(io, {"*** Error ", read_status(stop), " reading modelfile: " + padded(s.modfil)});
    }
    if (ny > kMaxColumns && !io.large)
      fail_limit(io, {"*** Error: Horizontal model size exceeds dimensions"},
                 {columns, ny, where});
    if (!io.large && nz + kAirRows > kMaxRows)
      fail_limit(io, {"*** Error: Vertical model size exceeds dimensions (need ", kAirRows, " for air)"},
                 {std::to_string(kMaxRows - kAirRows) + " earth rows when TE is solved (" +
                      std::to_string(kMaxRows) + " rows with the " + std::to_string(kAirRows) +
                      " air rows)",
                  nz, where});
  }
  // The grid needs a column, and a row above the basement row.
  if (ny < 1 || nz < 2)
    fail(io, {"*** Error: Model size of", ny, "columns and", nz,
              "rows is impossible (at least 1 and 2)" + in_model(s)});
  if (io.large) {
    ProblemSize size;
    size.ny = ny;
    size.nz = nz;
    size.tm = tm_selected(s.mode);
    size.te = te_selected(s.mode);
    check_memory(io, estimate_bytes(size));
  }
}

// Values given directly are base-10 logarithms of the resistivities: each
// must lie in the logarithms of the resistivity range before it is raised.
void read_values(RunIo& io, const Settings& s, int ny, int nz, Array2<float>& earth) {
  for (int first = 1; first <= ny; first += kColumnGroup) {
    const int last = std::min(first + kColumnGroup - 1, ny);
    for (int j = 1; j <= nz; ++j) {
      textio::Targets row;
      for (int i = first; i <= last; ++i) row.add(&earth(j, i));
      io.units.read_free(kModelUnit, row);
    }
  }
  const double lo = std::log10(double(checks::kResistivity.lo));
  const double hi = std::log10(double(checks::kResistivity.hi));
  for (int i = 1; i <= ny; ++i)
    for (int j = 1; j <= nz; ++j) {
      const float x = earth(j, i);
      if (!(x >= lo && x <= hi))
        fail(io, {"*** Error: Log10 resistivity", x, "of row", j, "column", i,
                  std::string("is outside the logarithms of ") + checks::kResistivity.text +
                      in_model(s)});
      earth(j, i) = std::pow(10.0f, x);
    }
}

void read_blocks(RunIo& io, const Settings& s, int ny, int nz, Array2<float>& earth) {
  Array2<int> block(nz, ny, 0);
  for (int j = 1; j <= nz; ++j) {
    textio::Targets row;
    for (int i = 1; i <= ny; ++i) row.add(&block(j, i));
    io.units.read_free(kModelUnit, row);
  }
  Array1<float> table(kBlockTableSize, 0.0f);
  io.units.read_free(kModelUnit, textio::Targets().add(table.vec()));
  for (int i = 1; i <= ny; ++i) {
    for (int j = 1; j <= nz; ++j) {
      const int b = block(j, i);
      if (b < 0 || b >= kBlockTableSize)
        fail(io, {"*** Error: Block number", b, "of row", j, "column", i,
                  "is outside 0..17" + in_model(s)});
      // Only the entries some cell uses must be resistivities.
      if (!checks::kResistivity.holds(table(b + 1)))
        fail(io, {"*** Error: Resistivity", table(b + 1), "of block", b, "in row", j, "column", i,
                  std::string("is outside ") + checks::kResistivity.text + in_model(s)});
      earth(j, i) = table(b + 1);
    }
  }
}

void check_body(RunIo& io, const Settings& s, int ny, int nz, const ModelBody& body) {
  const std::string lengths = std::string("is outside ") + checks::kLengthM.text;
  for (int i = 1; i <= ny; ++i)
    if (!checks::kLengthM.holds(body.dy(i)))
      fail(io, {"*** Error: Width", body.dy(i), "of column", i, lengths + in_model(s)});
  // The basement thickness dz(nz) is never used; it is written back to the
  // iteration files, so it must be a number.
  for (int j = 1; j <= nz; ++j)
    if (!(j < nz ? checks::kLengthM : checks::kFinite).holds(body.dz(j)))
      fail(io, {"*** Error: Thickness", body.dz(j), "of row", j,
                (j < nz ? lengths : std::string("is not a finite number")) + in_model(s)});
  for (int i = 1; i <= ny; ++i)
    for (int j = 1; j <= nz; ++j)
      if (!(body.earth(j, i) > 0.0f && std::isfinite(body.earth(j, i))))
        fail(io, {"*** Error: Resistivity", body.earth(j, i), "of row", j, "column", i,
                  "is not a positive number" + in_model(s)});
  for (int i = 1; i <= ny; ++i)
    if (body.itop(i) < 1 || body.itop(i) > nz + 1)
      fail(io, {"*** Error: Surface row itop", body.itop(i), "of column", i,
                "is outside 1 ..", nz + 1, in_model(s)});
}

// Opens the model file, reads and checks it, closes it.
ModelBody read_model_file(RunIo& io, const Settings& s, Pass pass, int& ny, int& nz) {
  open_model(io, s);
  read_dimensions(io, s, pass, ny, nz);
  ModelBody body;
  body.dy.assign(ny, 0.0f);
  body.dz.assign(nz, 0.0f);
  body.earth.assign(nz, ny, 0.0f);
  body.itop.assign(ny, 0);
  io.units.read_free(kModelUnit, textio::Targets().add(body.dy.vec()));
  io.units.read_free(kModelUnit, textio::Targets().add(body.dz.vec()));
  int iflag = 0;
  io.units.read_free(kModelUnit, {&iflag});
  if (iflag != 0)
    read_values(io, s, ny, nz, body.earth);
  else
    read_blocks(io, s, ny, nz, body.earth);
  for (int n = 0; n < kIgnoredRecords; ++n) io.units.read_record(kModelUnit);
  io.units.read_free(kModelUnit, textio::Targets().add(body.itop.vec()));
  io.units.close(kModelUnit);
  check_body(io, s, ny, nz, body);
  return body;
}

void take_body(Grid& grid, Model& model, int ny, int nz, ModelBody& body) {
  grid.ny = ny;
  grid.nz = nz;
  grid.dy = std::move(body.dy);
  grid.dz = std::move(body.dz);
  grid.itop = std::move(body.itop);
  model.rho = std::move(body.earth);
  model.prior = model.rho;
}

}  // namespace

void read_tm_model(RunIo& io, const Settings& s, Grid& grid, Model& model) {
  int ny = 0, nz = 0;
  ModelBody body = read_model_file(io, s, Pass::TM, ny, nz);
  take_body(grid, model, ny, nz, body);
  say(io, {"Reading in TM model ..."});
}

void read_te_model(RunIo& io, const Settings& s, Grid& grid, Model& model, AirRows air) {
  int ny = 0, nz = 0;
  ModelBody body = read_model_file(io, s, Pass::TE, ny, nz);
  take_body(grid, model, ny, nz, body);
  set_te_rows(grid, air);
  say(io, {"Reading in TE model ..."});
}

void set_up_parameters(RunIo& io, const Settings& s, const Grid& grid, Model& model) {
  model.nparam = count_params(grid);
  if (model.nparam == 0)
    fail(io, {"*** Error: No inversion parameters (every itop is nz + 1)" + in_model(s)});
  model.fixmask.assign(model.nparam, 0.0f);
  if (!clamping(s.ifix)) return;

  const int ios = open_for_reading(io, kFixUnit, s.fixfil);
  if (ios != 0) fail(io, {"*** Error ", ios, " opening fix file: " + padded(s.fixfil)});
  const ParameterMap params(grid);
  for (int n = 1; n <= model.nparam; ++n) {
    int j = 0, i = 0;
    try {
      io.units.read_free(kFixUnit, {&j, &i});
    } catch (const textio::Stop& stop) {
      // The list ends at the end of the file or at an unreadable record;
      // the second may be a typing mistake, so it is told.
      if (stop.cause() != textio::Stop::Cause::EndOfFile)
        say(io, {"WARNING: the fixed-parameter list ends at record",
                 int(io.units.record_number(kFixUnit)), "which cannot be read as a row and a column;",
                 n - 1, "cells were read from fix file: " + padded(s.fixfil)});
      break;
    }
    if (i < 1 || i > grid.ny || j < grid.itop(i) || j > grid.nz)
      fail(io, {"*** Error: Record", n, "names row", j, "column", i,
                "which is not an inversion parameter in fix file: " + padded(s.fixfil)});
    model.fixmask(params.param(j, i)) = 1.0f;
  }
  io.units.close(kFixUnit);
}

}  // namespace vqn2di
