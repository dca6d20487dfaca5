/*
 * Writes what vqn2di keeps of each accepted iteration: one formatted line in the rms log, and a
 * whole iteration file opened, written and closed within one call. The iteration file holds the
 * model name, grid sizes, station list, cell widths, the log10 resistivities in groups of fifteen
 * columns, then for each station and period the computed TM and TE responses and, when tipper data
 * are read, the tipper. All records go through one shared set of Layouts. add_mode and add_tipper
 * fill a row's values, writing the pair 0 and -999.9 wherever a datum is absent or lies outside
 * the tables.
 */
#include "vqn2di/driver/outputs.h"

#include <algorithm>
#include <cmath>

#include "textio/layout.h"
#include "vqn2di/driver/iteration_name.h"
#include "vqn2di/driver/station_tables.h"

namespace vqn2di {

namespace {

constexpr int kModelGroup = 15;  // columns per group of the model records
constexpr float kNoResistivity = 0.0f;
constexpr float kNoPhase = -999.9f;

struct Layouts {
  textio::Layout name{"(100A)"};
  textio::Layout stations{"(20I5)"};
  textio::Layout sizes{"(10(1X,F9.1))"};
  textio::Layout model{"(15(1X,F5.2))"};
  textio::Layout blank{"(5X)"};
  textio::Layout letter{"(A)"};
  textio::Layout count{"(I5)"};
  textio::Layout site{"(A5,I2)"};
  textio::Layout responses{"(5(1X,E10.4))"};
  textio::Layout responses_tipper{"(7(1X,E10.4))"};
  textio::Layout previous{
      "(' rms, chisq error for previous iteration: ',F10.2,1X,E10.4,/,/,"
      "' desired chi square for model: ',E10.4)"};
  textio::Layout current{"(' rms, chisq error for current iteration: ',F10.2,1X,E10.4)"};
  textio::Layout rms_line{
      "(' ITER =',I3,', RMSERR =',E12.4,', Chi2 =',E12.4,' ( ',E12.4,' )')"};
};

// Built on the first call and shared by every later one, so the layout texts are parsed once per
// run.
const Layouts& layouts() {
  static const Layouts all;
  return all;
}

// The computed apparent resistivity and phase of one mode written for
// station p and period q: the resistivity brought back to the units of the
// data file by the factor of the site whose datum is there.
void add_mode(textio::Values& v, const ModeFile& file, const ModeTable& table,
              const Array2<std::complex<float>>& calc, const DataTables& data, int q, int p) {
  // The size checks come first, and || stops at the first true one, so present(q, p) and calc(q,
  // p) are never indexed outside their tables; a table smaller than nper by nsta gives the missing
  // pair instead.
  if (table.present.rows() < q || table.present.cols() < p || table.present(q, p) != 1 ||
      calc.rows() < q || calc.cols() < p) {
    v.add(kNoResistivity).add(kNoPhase);
    return;
  }
  const int site = site_at(file, data.stalst(p), data.perlst(q));
  // A station with no site (site 0) or a stored factor of 0 both end with sfac 1, so the
  // resistivity is written unscaled and never divided by zero; the phase is never scaled.
  float sfac = site > 0 ? file.sites(site).sfac : 0.0f;
  if (sfac == 0.0f) sfac = 1.0f;
  v.add(calc(q, p).real() / sfac).add(calc(q, p).imag());
}

// The computed tipper (kf2d's sign) written for station p and period q, or
// the missing pair where the station has no tipper datum.
void add_tipper(textio::Values& v, const DataTables& data, const Evaluation& eval, int q, int p) {
  const TipperTable& t = data.tip;
  if (t.present.rows() < q || t.present.cols() < p || t.present(q, p) != 1 ||
      eval.tipcalc.rows() < q || eval.tipcalc.cols() < p) {
    v.add(kNoResistivity).add(kNoPhase);
    return;
  }
  v.add(eval.tipcalc(q, p).real()).add(eval.tipcalc(q, p).imag());
}

}  // namespace

void write_rms_line(RunIo& io, const AcceptedIteration& it, float chi2des) {
  io.units.write(kRmsLogUnit, layouts().rms_line, {it.iter, it.rms, it.chi, chi2des});
}

int write_iteration_file(RunIo& io, const Settings& s, const Grid& grid, const Model& model,
                         const DataTables& data, const Evaluation& eval,
                         const AcceptedIteration& it) {
  // Nothing is opened before the name is known, so a failure leaves no file behind.
  const std::optional<std::string> name = iteration_file_name(s.modfil, it.iter);
  if (!name) {
    say(io, {"Error generating iteration file name"});
    return -1;
  }
  const Layouts& L = layouts();
  textio::Units& u = io.units;
  const int f = kIterationUnit;
  u.open(f, *name, textio::Role::CreateOrReplace);

  // The first record is the model file name cut three characters past mod_position.
  u.write(f, L.name, {s.modfil.substr(0, mod_position(s.modfil) + 3)});
  u.write_free(f, {grid.ny, grid.nz, data.nsta});
  u.write(f, L.stations, textio::Values().add(data.stalst.vec()));
  u.write(f, L.sizes, textio::Values().add(grid.dy.vec()));
  u.write(f, L.sizes, textio::Values().add(grid.dz.vec()));
  // Columns go in groups of kModelGroup: with ny = 40 the groups are 1-15, 16-30 and 31-40, each
  // written as nz rows of one group (row j is the depth index) and closed by a blank record.
  for (int first = 1; first <= grid.ny; first += kModelGroup) {
    const int last = std::min(first + kModelGroup - 1, grid.ny);
    for (int j = 1; j <= grid.nz; ++j) {
      textio::Values row;
      for (int i = first; i <= last; ++i) row.add(std::log10(model.rho(j, i)));
      u.write(f, L.model, row);
    }
    u.write(f, L.blank);
  }
  u.write(f, L.letter, {s.mode});
  u.write(f, L.count, {data.nper});
  // Each station gets a "site p" record, then one record per period: the period, the TM pair, the
  // TE pair and, with tipper data, the tipper pair; that is 5 or 7 values, matching responses or
  // responses_tipper.
  for (int p = 1; p <= data.nsta; ++p) {
    u.write(f, L.site, {"site ", p});
    for (int q = 1; q <= data.nper; ++q) {
      textio::Values v{data.perlst(q)};
      add_mode(v, data.tmfile, data.tm, eval.tmcalc, data, q, p);
      add_mode(v, data.tefile, data.te, eval.tecalc, data, q, p);
      if (data.tipper) add_tipper(v, data, eval, q, p);
      u.write(f, data.tipper ? L.responses_tipper : L.responses, v);
    }
  }
  // The trailer gives the iteration number, the previous misfits with the desired chi square, then
  // the current misfits.
  u.write_free(f, {" iteration # =", it.iter});
  u.write(f, L.previous, {it.rmsprev, it.chiprev, data.chi2des});
  u.write(f, L.current, {it.rms, it.chi});
  u.close(f);
  return 0;
}

}  // namespace vqn2di
