#include "kf2d/driver/formats/data_file.h"

#include <cmath>
#include <string>
#include <vector>

#include "checks/ranges.h"
#include "kf2d/driver/formats/input_error.h"
#include "kf2d/driver/formats/unit_numbers.h"
#include "textio/layout.h"

namespace kf2d {

namespace {

// The observed values of one frequency of a station block.
struct Datum {
  float RXYO = 0, SRXY = 0, PER = 0;
  float RYXO = 0, SRYX = 0;
  float PXYO = 0, SPXY = 0;
  float PYXO = 0, SPYX = 0;  // TM phase as written (180 is added when stored)
  float KRE = 0, KIM = 0, SKZY = 0;
};

// The five records of one frequency; the values the program does not use
// are read all the same, so that every record is taken as the file has it.
Datum read_datum(textio::Units& units) {
  Datum d;
  float x1 = 0, x2 = 0, x3 = 0;
  units.read_free(kUnitData, {&x1, &x2, &d.RXYO, &d.SRXY, &d.PER});
  units.read_free(kUnitData, {&d.RYXO, &d.SRYX, &x1, &x2});
  units.read_free(kUnitData, {&x1, &x2, &d.PXYO, &d.SPXY});
  units.read_free(kUnitData, {&d.PYXO, &d.SPYX, &x1, &x2});
  units.read_free(kUnitData, {&x1, &x2, &x3, &d.KRE, &d.KIM, &d.SKZY});
  return d;
}

std::string station_name(int isd) { return "datinmt: station " + std::to_string(isd); }

// Every inverted station must have the frequencies of the first one: the
// forward calculation and the misfit use one frequency list for all.
void check_common_frequencies(const InversionControl& c, const std::vector<std::vector<Datum>>& used) {
  const std::vector<Datum>& first = used.front();
  for (std::size_t f = 0; f < first.size(); ++f)
    if (!checks::kPeriod.holds(first[f].PER))
      throw InputError(checks::outside(station_name(c.ISTI(1)) + ": the period of used frequency " +
                                           std::to_string(f + 1),
                                       first[f].PER, checks::kPeriod));
  for (int ks = 2; ks <= c.NSTI; ++ks) {
    const std::vector<Datum>& other = used[static_cast<std::size_t>(ks - 1)];
    if (other.size() != first.size())
      throw InputError(station_name(c.ISTI(ks)) + " has " + std::to_string(other.size()) +
                       " frequencies in IFMIN..IFMAX = " + std::to_string(c.IFMIN) + ".." +
                       std::to_string(c.IFMAX) + ", the first inverted station " +
                       std::to_string(c.ISTI(1)) + " has " + std::to_string(first.size()) +
                       "; every inverted station must have the same frequencies");
    for (std::size_t f = 0; f < first.size(); ++f)
      if (!(std::fabs(other[f].PER - first[f].PER) <= kPeriodTolerance * first[f].PER))
        throw InputError(station_name(c.ISTI(ks)) + ": the period of used frequency " +
                         std::to_string(f + 1) + " is " + checks::value_text(other[f].PER) +
                         " s, that of the first inverted station " + std::to_string(c.ISTI(1)) +
                         " is " + checks::value_text(first[f].PER) +
                         " s; every inverted station must have the same frequencies");
  }
}

// The values of the used frequencies of the inverted stations.  A subset
// that is inverted (NIOP = 1) is listed in the response tables whatever the
// errors, so its observed values and errors must be finite numbers; a datum
// whose error is below its subset's threshold also enters the misfit,
// divided by that error, so its error must be positive and its observed
// value within the range of its kind (apparent resistivities positive,
// phases within a half turn as the misfit takes them, the TM phase with its
// 180 degrees added, tipper components of moderate size).  Data to be left
// out carry an error at or above the threshold: any finite values
// (missing-data marks such as 0 or -999) stay allowed there.
void check_values(const InversionControl& c, const std::vector<std::vector<Datum>>& used) {
  static const char* const kSubset[NSUBSETS] = {"RXY", "PXY", "RYX", "PYX", "real tipper", "imaginary tipper"};
  static const checks::Range* const kRange[NSUBSETS] = {&checks::kResistivity, &checks::kPhase,
                                                        &checks::kResistivity, &checks::kPhase,
                                                        &checks::kTipper,      &checks::kTipper};
  for (int ks = 1; ks <= c.NSTI; ++ks) {
    const std::vector<Datum>& block = used[static_cast<std::size_t>(ks - 1)];
    for (std::size_t f = 0; f < block.size(); ++f) {
      const Datum& d = block[f];
      const float value[NSUBSETS] = {d.RXYO, d.PXYO, d.RYXO, d.PYXO, d.KRE, d.KIM};
      const float error[NSUBSETS] = {d.SRXY, d.SPXY, d.SRYX, d.SPYX, d.SKZY, d.SKZY};
      const std::string where = station_name(c.ISTI(ks)) + ", used frequency " + std::to_string(f + 1);
      for (int s = 1; s <= NSUBSETS; ++s) {
        if (c.NIOP(s) != 1) continue;
        const float v = value[s - 1];
        const float e = error[s - 1];
        const std::string name = kSubset[s - 1];
        if (!checks::kFinite.holds(v))
          throw InputError(checks::outside(where + ": " + name, v, checks::kFinite));
        if (!checks::kFinite.holds(e))
          throw InputError(checks::outside(where + ": the error of " + name, e, checks::kFinite));
        if (!(e < c.ERRMAX(s))) continue;  // left out of the misfit
        if (!checks::kDataError.holds(e))
          throw InputError(where + ": the error of " + name + " is " + checks::value_text(e) +
                           "; an inverted datum needs an error in " + checks::kDataError.text +
                           " (give an error of at least ERRMAX = " + checks::value_text(c.ERRMAX(s)) +
                           " to leave it out)");
        // The TM phase is compared with the computed one after the half
        // turn is added: that held value must lie within a half turn.
        const bool tm_phase = s == 4;
        const float held = tm_phase ? v + 180.0f : v;
        if (!kRange[s - 1]->holds(held))
          throw InputError(
              checks::outside(where + ": " + name, v, *kRange[s - 1]) +
              (tm_phase ? " once 180 is added (" + checks::value_text(held) + ")" : std::string()) +
              " for an inverted datum (give an error of at least ERRMAX = " +
              checks::value_text(c.ERRMAX(s)) + " to leave it out)");
      }
    }
  }
}

void store_observed(const std::vector<std::vector<Datum>>& used, ObservedData& obs) {
  const int nsta = static_cast<int>(used.size());
  size_observed(obs, static_cast<int>(used.front().size()), nsta);
  for (int ks = 1; ks <= nsta; ++ks) {
    const std::vector<Datum>& block = used[static_cast<std::size_t>(ks - 1)];
    obs.NFS(ks) = static_cast<int>(block.size());
    for (int f = 1; f <= obs.NFS(ks); ++f) {
      const Datum& d = block[static_cast<std::size_t>(f - 1)];
      obs.RXYO(f, ks) = d.RXYO;
      obs.SRXY(f, ks) = d.SRXY;
      obs.PER(f, ks) = d.PER;
      obs.RYXO(f, ks) = d.RYXO;
      obs.SRYX(f, ks) = d.SRYX;
      obs.PXYO(f, ks) = d.PXYO;
      obs.SPXY(f, ks) = d.SPXY;
      obs.PYXO(f, ks) = d.PYXO + 180.0f;  // held with a half turn added
      obs.SPYX(f, ks) = d.SPYX;
      obs.KZYO(f, ks) = std::complex<float>(d.KRE, d.KIM);
      obs.SKZY(f, ks) = d.SKZY;
    }
  }
}

}  // namespace

void read_data(textio::Units& units, const InversionControl& c, MeshModel& m, ObservedData& obs) {
  static const textio::Layout name_layout("(A12)");
  units.open(kUnitData, "datinmt", textio::Role::MustExist);
  int nsd = 0;
  units.read_free(kUnitData, {&nsd});
  if (nsd < 0) throw InputError("datinmt: NSD = " + std::to_string(nsd) + " station blocks cannot be negative");
  if (c.ISTI(c.NSTI) > nsd)
    throw InputError("datinmt: station " + std::to_string(c.ISTI(c.NSTI)) +
                     " is to be inverted (ISTI of i2mtpr) but the file holds NSD = " +
                     std::to_string(nsd) + " station blocks");

  std::vector<std::vector<Datum>> used;  // per inverted station, its used frequencies
  int ks = 1;
  for (int isd = 1; isd <= nsd && ks <= c.NSTI; ++isd) {
    std::string name(12, ' ');
    int number = 0, nfd = 0;
    units.read(kUnitData, name_layout, {textio::Target(&name, 12)});
    units.read_free(kUnitData, {&number});
    units.read_free(kUnitData, {&nfd});
    if (nfd < 0)
      throw InputError(station_name(isd) + ": NFD = " + std::to_string(nfd) +
                       " frequencies cannot be negative");
    const bool chosen = isd == c.ISTI(ks);
    std::vector<Datum> block;
    for (int f = 1; f <= nfd; ++f) {
      Datum d = read_datum(units);
      if (!chosen || f < c.IFMIN || f > c.IFMAX) continue;
      block.push_back(d);
    }
    if (!chosen) continue;
    if (block.empty())
      throw InputError(station_name(isd) + " has no frequency in IFMIN..IFMAX = " +
                       std::to_string(c.IFMIN) + ".." + std::to_string(c.IFMAX) + " (NFD = " +
                       std::to_string(nfd) + ")");
    used.push_back(std::move(block));
    ++ks;
  }
  check_common_frequencies(c, used);
  check_values(c, used);
  store_observed(used, obs);

  for (int i = 1; i <= c.NSTI; ++i) m.IRC(i) = m.IRC(c.ISTI(i));
  size_receivers(m, c.NSTI);
  const int nfreq = obs.NFS(c.NSTI);
  size_frequencies(m, nfreq);
  for (int i = 1; i <= nfreq; ++i) m.FREQ(i) = 1.0f / obs.PER(i, 1);
  units.close(kUnitData);
}

}  // namespace kf2d
