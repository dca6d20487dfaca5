/*
 * Reads the observed-data file of one mode through unit 3 and maps its sites to model columns.
 * read_data_file opens the file and reads the site count. For each site it then reads the period
 * count and the factor sfac, followed by one record per period through read_period, which checks
 * the values, floors the errors and fills the site's tables. Every problem goes to fail with a
 * message naming the record, the site and the file. map_stations fills the map that read_data_file
 * leaves zeroed.
 */
#include "vqn2di/driver/data_files.h"

#include <cmath>
#include <complex>
#include <string>

#include "checks/ranges.h"
#include "vqn2di/driver/limits.h"

namespace vqn2di {

namespace {

// The unit that every data file is read through; read_data_file closes it when done.
constexpr int kDataUnit = 3;
// Memory of one period record of a site: period, two pairs, two variances.
constexpr double kPeriodBytes = 3 * sizeof(float) + 2 * sizeof(std::complex<float>);

// Builds the tail of a message, such as " reading tm data file: " followed by the name as padded()
// gives it; callers put a comma or a status code in front.
std::string phrase(const DataMode& mode, const char* action, const std::string& name) {
  return std::string(" ") + action + " " + mode.lower + " data file: " + padded(name);
}

// Reads one count record (item 1, or a site's item 2.1), reporting a failure
// with its status code.
void read_counts(RunIo& io, const DataMode& mode, const std::string& name,
                 const textio::Targets& targets) {
  // A free-format read starts at the next record and skips the rest of the last record it used, so
  // each call begins on a fresh count record.
  try {
    io.units.read_free(kDataUnit, targets);
  } catch (const textio::Stop& stop) {
    // read_status turns the Stop into the code printed after "Error", so an end of file can be
    // told from text that cannot be converted.
    fail(io, {"*** Error ", read_status(stop), phrase(mode, "reading", name)});
  }
}

// One period record: T, the pair (rho_a,phi), e1, e2, with the floors and the
// transformation applied.
void read_period(RunIo& io, const DataMode& mode, const std::string& name, float floor, int i,
                 int j, SiteData& site) {
  float t = 0.0f, e1 = 0.0f, e2 = 0.0f;
  std::complex<float> pair;
  try {
    // With pair_only, a plain number where (rho,phase) should stand throws Stop instead of
    // becoming a real part with a warning, so every period record must carry a complete pair.
    io.units.read_free(kDataUnit, {&t, textio::Target::pair_only(&pair), &e1, &e2});
  } catch (const textio::Stop& stop) {
    // The runtime's own message, which names the unit and the file, comes first; the next line
    // gives the layout the record must have.
    say(io, {stop.what()});
    fail(io, {"*** Error: Period record", j, "of site", i,
              "must read: period (rho,phase) rho-error phase-error," + phrase(mode, "in", name)});
  }
  const std::string in_file = "," + phrase(mode, "in", name);
  // "*** Error: <what> <value> of record j of site i <problem>, in <file>"
  auto refuse = [&](const char* what, float value, const std::string& problem) {
    fail(io, {std::string("*** Error: ") + what, value, "of record", j, "of site", i,
              problem + in_file});
  };
  const std::string outside = "is outside ";
  if (t <= 0.0f) refuse("Period", t, "is not positive");
  if (!checks::kPeriod.holds(t)) refuse("Period", t, outside + checks::kPeriod.text);
  // The site factor scales only the apparent resistivity, and every check below applies to the
  // scaled value.
  const float rhoa = pair.real() * site.sfac;
  if (!std::isfinite(rhoa))
    refuse("Apparent resistivity", rhoa, "is not a finite number (after the factor of the site)");
  // A negative resistivity has no logarithm; a zero one marks a missing
  // datum, whose phase and errors are never used.
  if (rhoa < 0.0f) refuse("Apparent resistivity", rhoa, "is negative");
  // A missing datum skips the resistivity, phase and error checks, but its floored variances and
  // pairs are still stored.
  const bool missing = rhoa == 0.0f;
  if (!missing && !checks::kResistivity.holds(rhoa))
    refuse("Apparent resistivity", rhoa,
           outside + checks::kResistivity.text +
               " (after the factor of the site; 0 marks a missing datum)");
  const float phi = pair.imag();
  if (!missing && !checks::kPhase.holds(phi)) refuse("Phase", phi, outside + checks::kPhase.text);
  // With floor 0.05, an e1 of 0.01 becomes 0.05 and an e2 of 0.01 becomes 0.025; after the
  // doubling below, both variances are then at least 0.0025.
  if (e1 < floor) e1 = floor;
  if (e2 < 0.5f * floor) e2 = 0.5f * floor;
  // A datum without error would get an infinite weight in the misfit.
  if (!missing && !(checks::kDataError.holds(e1) && checks::kDataError.holds(e2))) {
    // The message names the most basic failure: non-finite first, then not positive, otherwise
    // only out of range.
    std::string problem = std::string("are outside ") + checks::kDataError.text;
    if (!(std::isfinite(e1) && std::isfinite(e2)))
      problem = "are not finite numbers";
    else if (!(e1 > 0.0f && e2 > 0.0f))
      problem = "are not positive";
    fail(io, {"*** Error: Errors", e1, e2, "of record", j, "of site", i,
              problem + " after the noise floor" + in_file});
  }
  const float e2twice = 2.0f * e2;
  site.period(j) = t;
  site.vrho(j) = e1 * e1;
  site.vphi(j) = e2twice * e2twice;
  // raw keeps the scaled resistivity and the phase as read. trans maps the phase to (2 phi + 90)
  // degrees in radians, so a phi of 45 gives 180 times kDegToRad, about 3.1416.
  site.raw(j) = {rhoa, phi};
  site.trans(j) = {rhoa, (phi + phi + 90.0f) * kDegToRad};
}

}  // namespace

void read_data_file(RunIo& io, const DataMode& mode, const std::string& name, float floor,
                    ModeFile& file) {
  const int ios = open_for_reading(io, kDataUnit, name);
  if (ios != 0) fail(io, {"*** Error ", ios, phrase(mode, "opening", name)});

  int nsite = 0;
  read_counts(io, mode, name, {&nsite});
  const std::string where = "in " + named_file(std::string(mode.lower) + " data file", name);
  // The fixed limit is tested before the sign, and only when io.large is off; when it is on,
  // check_memory tests an estimated size instead.
  if (nsite > kMaxSites && !io.large)
    fail_limit(io, {"*** Error: Number of sites exceeds dimensions"},
               {std::to_string(kMaxSites) + " sites per data file", nsite, where});
  if (nsite < 0)
    fail(io, {"*** Error: Number of sites", nsite, "is negative," + phrase(mode, "in", name)});
  // The estimate for each site is one SiteData plus one int of the station map.
  if (io.large) check_memory(io, double(nsite) * double(sizeof(SiteData) + sizeof(int)));
  file.nsite = nsite;
  // The site tables are sized before any site is read; the map is zeroed here.
  file.sites.assign(nsite);
  file.map.assign(nsite, 0);

  for (int i = 1; i <= nsite; ++i) {
    SiteData& site = file.sites(i);
    // A site's header record gives its period count and the factor sfac for its resistivities.
    read_counts(io, mode, name, {&site.nfreq, &site.sfac});
    if (site.nfreq > kMaxPeriods && !io.large)
      fail_limit(io, {"*** Error: Number of freqs exceeds dimensions"},
                 {std::to_string(kMaxPeriods) + " periods per site", site.nfreq,
                  "at site " + std::to_string(i) + " " + where});
    if (site.nfreq < 0)
      fail(io, {"*** Error: Number of periods", site.nfreq, "of site", i,
                "is negative," + phrase(mode, "in", name)});
    if (io.large) check_memory(io, double(site.nfreq) * kPeriodBytes);
    // All five period tables get nfreq entries, so read_period can store record j at index j
    // (1-based).
    site.period.assign(site.nfreq, 0.0f);
    site.raw.assign(site.nfreq);
    site.trans.assign(site.nfreq);
    site.vrho.assign(site.nfreq, 0.0f);
    site.vphi.assign(site.nfreq, 0.0f);
    for (int j = 1; j <= site.nfreq; ++j) read_period(io, mode, name, floor, i, j, site);
  }
  io.units.close(kDataUnit);
}

void map_stations(RunIo& io, const DataMode& mode, int ny, ModeFile& file) {
  file.map.assign(file.nsite, 0);
  // A file with as many sites as the model has columns maps site i to column i and reads nothing;
  // otherwise each site's column is read from its own record of the parameter file.
  if (file.nsite == ny) {
    for (int i = 1; i <= file.nsite; ++i) file.map(i) = i;
  } else {
    for (int i = 1; i <= file.nsite; ++i) io.units.read_free(io.inp, {&file.map(i)});
  }
  // The list is echoed before it is checked, so a bad column appears in the echo above the error.
  say_records(io, {{std::string("Block # corresponding to obs ") + mode.upper + " mode values:"},
                   textio::Values().add(file.map.vec())});
  // Each column must lie in 1 .. ny; duplicate columns are not refused here.
  for (int i = 1; i <= file.nsite; ++i)
    if (file.map(i) < 1 || file.map(i) > ny)
      fail(io, {std::string("*** Error: The ") + mode.upper + " mapping record of site", i,
                "gives column", file.map(i), "outside 1 ..", ny, "in vqn2di_params"});
}

}  // namespace vqn2di
