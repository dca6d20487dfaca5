/*
 * Reads the tipper data file through one unit: a site count, then per site a column and a period
 * count, then that many period records, each checked as read. Any bad value goes to fail or
 * fail_limit, so reading stops there. It needs TE in the mode and the station and period lists
 * already built, since columns and periods must be found in them. The valid data then move to
 * data.tip, sized nper by nsta, and data.tipper is set last.
 */
#include "vqn2di/driver/tipper_file.h"

#include <cmath>
#include <complex>
#include <string>

#include "checks/ranges.h"
#include "vqn2di/driver/data_files.h"
#include "vqn2di/driver/limits.h"
#include "vqn2di/driver/station_tables.h"
#include "vqn2di/numerics/operators.h"

namespace vqn2di {

namespace {

// Every open, read and close of this file uses this unit.
constexpr int kTipperUnit = 4;
// Memory of one period record of a site: period, the pair, two errors.
constexpr double kPeriodBytes = 3 * sizeof(float) + sizeof(std::complex<float>);
// Added to the range messages of Re and Im Tzy.
constexpr const char* kMissingMark = " ((0.0,-999.9) marks a missing datum)";

// Gives e.g. " reading tipper data file: " followed by the padded name.
std::string phrase(const char* action, const std::string& name) {
  return std::string(" ") + action + " tipper data file: " + padded(name);
}

// A stopped read becomes an error with the reader's status.
void read_counts(RunIo& io, const std::string& name, const textio::Targets& targets) {
  try {
    io.units.read_free(kTipperUnit, targets);
  } catch (const textio::Stop& stop) {
    fail(io, {"*** Error ", read_status(stop), phrase("reading", name)});
  }
}

// The site record: its column must be a station above the basement.
void check_column(RunIo& io, const std::string& name, const Grid& grid, const DataTables& data,
                  int i, int column) {
  const std::string in_file = "," + phrase("in", name);
  // The range test comes before the station and basement tests.
  if (column < 1 || column > grid.ny)
    fail(io, {"*** Error: Column", column, "of tipper site", i, "is outside 1 ..", grid.ny,
              "in tipper data file: " + padded(name)});
  if (position(data.stalst, column) == 0)
    fail(io, {"*** Error: Column", column, "of tipper site", i,
              "is not a station of the TE or TM data file" + in_file});
  if (te_site_row(grid, column) >= grid.nrt())
    fail(io, {"*** Error: Column", column, "of tipper site", i,
              "has its surface on the basement (itop = nz): no tipper there" + in_file});
}

// One period record: T, the pair (Re,Im) of Tzy, e_re, e_im.
void read_period(RunIo& io, const std::string& name, const DataTables& data, int i, int j,
                 TipperSite& site) {
  float t = 0.0f, ere = 0.0f, eim = 0.0f;
  std::complex<float> pair;
  try {
    io.units.read_free(kTipperUnit, {&t, textio::Target::pair_only(&pair), &ere, &eim});
  } catch (const textio::Stop& stop) {
    // The reader's own message is said before the error naming the record.
    say(io, {stop.what()});
    fail(io, {"*** Error: Period record", j, "of tipper site", i,
              "must read: period (re,im) re-error im-error," + phrase("in", name)});
  }
  const std::string in_file = "," + phrase("in", name);
  // "*** Error: <what> <value> of record j of tipper site i <problem>, in <file>"
  auto refuse = [&](const std::string& what, float value, const std::string& problem) {
    fail(io, {"*** Error: " + what, value, "of record", j, "of tipper site", i,
              problem + in_file});
  };
  const std::string outside = "is outside ";
  if (!checks::kPeriod.holds(t)) refuse("Period", t, outside + checks::kPeriod.text);
  // Exact float comparison: the period must equal one of the TE or TM file's periods as read.
  if (position(data.perlst, t) == 0)
    refuse("Period", t, "is not a period of the TE or TM data file");
  // A missing pair skips the value range checks, but its errors are still checked below.
  const bool missing = pair == kMissingTipper;
  if (!missing) {
    if (!checks::kTipper.holds(pair.real()))
      refuse("Re Tzy", pair.real(), outside + checks::kTipper.text + kMissingMark);
    if (!checks::kTipper.holds(pair.imag()))
      refuse("Im Tzy", pair.imag(), outside + checks::kTipper.text + kMissingMark);
  }
  // One message for both errors: a non-finite one reads "are not finite numbers", a zero or
  // negative one "are not positive", anything else the range text.
  if (!(checks::kDataError.holds(ere) && checks::kDataError.holds(eim))) {
    std::string problem = std::string("are outside ") + checks::kDataError.text;
    if (!(std::isfinite(ere) && std::isfinite(eim)))
      problem = "are not finite numbers";
    else if (!(ere > 0.0f && eim > 0.0f))
      problem = "are not positive";
    fail(io, {"*** Error: Errors", ere, eim, "of record", j, "of tipper site", i, problem + in_file});
  }
  // Stored only after every check has passed.
  site.period(j) = t;
  site.value(j) = pair;
  site.err_re(j) = ere;
  site.err_im(j) = eim;
}

// Moves the data of the file to their period and station; a later site's
// datum replaces an earlier one at the same column and period.
void fill_table(const TipperFile& file, DataTables& data) {
  TipperTable& table = data.tip;
  table.resize(data.nper, data.nsta);
  for (int i = 1; i <= file.nsite; ++i) {
    const TipperSite& site = file.sites(i);
    // Never 0: check_column made every column a station.
    const int p = position(data.stalst, site.column);
    for (int j = 1; j <= site.nper; ++j) {
      // Missing data set no present flag, so count_data does not count them.
      if (site.value(j) == kMissingTipper) continue;
      // Never 0: read_period made every period one of perlst.
      const int q = position(data.perlst, site.period(j));
      table.used(q) = 1;
      table.present(q, p) = 1;
      table.obs(q, p) = site.value(j);
      table.err_re(q, p) = site.err_re(j);
      table.err_im(q, p) = site.err_im(j);
    }
  }
}

}  // namespace

void read_tipper_file(RunIo& io, const Settings& s, const std::string& name, const Grid& grid,
                      DataTables& data) {
  // Checked before the file is opened.
  if (!te_selected(s.mode))
    fail(io, {std::string("*** Error: option --tipper inverts the TE tipper: mode ") + s.mode +
              " in vqn2di_params has no TE (use e or b), tipper data file: " + padded(name)});
  const int ios = open_for_reading(io, kTipperUnit, name);
  if (ios != 0) fail(io, {"*** Error ", ios, phrase("opening", name)});

  TipperFile& file = data.tipfile;
  int nsite = 0;
  read_counts(io, name, {&nsite});
  const std::string where = "in " + named_file("tipper data file", name);
  // A negative count passes this limit and fails just below.
  if (nsite > kMaxSites && !io.large)
    fail_limit(io, {"*** Error: Number of tipper sites exceeds dimensions"},
               {std::to_string(kMaxSites) + " sites per data file", nsite, where});
  if (nsite < 0)
    fail(io, {"*** Error: Number of sites", nsite, "is negative," + phrase("in", name)});
  // With --large there is no count limit; the memory is checked before the sites are allocated.
  if (io.large) check_memory(io, double(nsite) * double(sizeof(TipperSite)));
  file.nsite = nsite;
  file.sites.assign(nsite);

  for (int i = 1; i <= nsite; ++i) {
    TipperSite& site = file.sites(i);
    // The column is checked before its period count is used.
    read_counts(io, name, {&site.column, &site.nper});
    check_column(io, name, grid, data, i, site.column);
    if (site.nper > kMaxPeriods && !io.large)
      fail_limit(io, {"*** Error: Number of tipper periods exceeds dimensions"},
                 {std::to_string(kMaxPeriods) + " periods per site", site.nper,
                  "at tipper site " + std::to_string(i) + " " + where});
    if (site.nper < 0)
      fail(io, {"*** Error: Number of periods", site.nper, "of tipper site", i,
                "is negative," + phrase("in", name)});
    if (io.large) check_memory(io, double(site.nper) * kPeriodBytes);
    site.period.assign(site.nper, 0.0f);
    site.value.assign(site.nper);
    site.err_re.assign(site.nper, 0.0f);
    site.err_im.assign(site.nper, 0.0f);
    // Records are read in order, and the first bad one stops the run before the table is filled.
    for (int j = 1; j <= site.nper; ++j) read_period(io, name, data, i, j, site);
  }
  io.units.close(kTipperUnit);
  // The table is filled only after every site has been read and the unit closed.
  fill_table(file, data);
  data.tipper = true;
}

}  // namespace vqn2di
