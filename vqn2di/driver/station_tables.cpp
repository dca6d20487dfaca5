#include "vqn2di/driver/station_tables.h"

#include <algorithm>
#include <string>
#include <vector>

#include "vqn2di/driver/data_files.h"
#include "vqn2di/driver/limits.h"

namespace vqn2di {

namespace {

template <class T>
bool contains(const std::vector<T>& list, T value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The sites of one mode in order: the first site's periods are copied as
// they stand when the list is still empty; every other period is appended
// when no entry equals it exactly (single precision).
void add_periods(const ModeFile& file, std::vector<float>& periods) {
  for (int i = 1; i <= file.nsite; ++i) {
    const SiteData& site = file.sites(i);
    const bool copy = i == 1 && periods.empty();
    for (int j = 1; j <= site.nfreq; ++j)
      if (copy || !contains(periods, site.period(j))) periods.push_back(site.period(j));
  }
}

// `files`: the data files whose periods the list holds, for the limit line.
void check_periods(RunIo& io, const std::vector<float>& periods, const std::string& files) {
  if (periods.size() > std::size_t(kMaxPeriods) && !io.large)
    fail_limit(io, {"Error: increase nfm"},
               {std::to_string(kMaxPeriods) + " distinct periods over both data files",
                long(periods.size()), files});
}

void fill_mode(RunIo& io, const DataMode& mode, const ModeFile& file, DataTables& data,
               ModeTable& table) {
  for (int i = 1; i <= file.nsite; ++i) {
    const int p = position(data.stalst, file.map(i));
    if (p == 0) {
      // The site's data stay out of the tables.
      say(io, {std::string("Error in ") + mode.upper + " station mapping"});
      continue;
    }
    const SiteData& site = file.sites(i);
    for (int j = 1; j <= site.nfreq; ++j) {
      // A zero apparent resistivity marks a missing datum: it stays out of
      // the tables, the misfit and the data count like a period the site
      // does not list (its logarithm would make the objective infinite).
      if (site.raw(j).real() == 0.0f) continue;
      const int q = position(data.perlst, site.period(j));
      table.used(q) = 1;
      table.present(q, p) = 1;
      table.raw(q, p) = site.raw(j);
      table.trans(q, p) = site.trans(j);
      table.vrho(q, p) = site.vrho(j);
      table.vphi(q, p) = site.vphi(j);
    }
  }
}

}  // namespace

void build_tables(RunIo& io, const Settings& s, DataTables& data) {
  const bool tm = tm_selected(s.mode);
  const bool te = te_selected(s.mode);

  std::vector<int> stations;
  if (tm) stations = data.tmfile.map.vec();
  if (te) {
    if (!stations.empty()) {
      for (int column : data.tefile.map.vec())
        if (!contains(stations, column)) stations.push_back(column);
    } else {
      stations = data.tefile.map.vec();
    }
  }
  if (stations.size() > std::size_t(kMaxStations) && !io.large)
    fail_limit(io,
               {"*** Error: Number of distinct station columns", int(stations.size()),
                "exceeds dimensions", kMaxStations, "in te data file: " + padded(s.tefil)},
               {std::to_string(kMaxStations) + " distinct station columns over both data files",
                long(stations.size()), data_files(s)});
  std::sort(stations.begin(), stations.end());
  data.nsta = int(stations.size());
  data.stalst.vec() = stations;

  std::vector<float> periods;
  if (tm) {
    add_periods(data.tmfile, periods);
    check_periods(io, periods, "in " + named_file("tm data file", s.tmfil));
  }
  if (te) {
    add_periods(data.tefile, periods);
    check_periods(io, periods, data_files(s));
  }
  std::sort(periods.begin(), periods.end());
  data.nper = int(periods.size());
  data.perlst.vec() = periods;

  data.tm.resize(data.nper, data.nsta);
  data.te.resize(data.nper, data.nsta);
  if (tm) fill_mode(io, kTM, data.tmfile, data, data.tm);
  if (te) fill_mode(io, kTE, data.tefile, data, data.te);
}

void count_data(RunIo& io, const Settings& s, DataTables& data) {
  // Two data (apparent resistivity and phase) for every datum the tables
  // hold: a period listed twice by a site, or two sites at one column and
  // period, count once, as the objective sees them.
  int held = 0;
  for (const ModeTable* table : {&data.tm, &data.te})
    for (int value : table->present.vec()) held += value;
  // Two more (the real and the imaginary part) for every tipper datum.
  if (data.tipper)
    for (int value : data.tip.present.vec()) held += value;
  data.ndata = 2 * held;
  data.chi2des = float(data.ndata);
  if (data.ndata == 0) {
    textio::Values message{"*** Error: No data to invert (ndata = 0) in"};
    if (tm_selected(s.mode)) message.add("tm data file: " + padded(s.tmfil));
    if (te_selected(s.mode)) message.add("te data file: " + padded(s.tefil));
    fail(io, message);
  }
}

int site_at(const ModeFile& file, int column, float period) {
  for (int i = file.nsite; i >= 1; --i) {
    if (file.map(i) != column) continue;
    const SiteData& site = file.sites(i);
    for (int j = 1; j <= site.nfreq; ++j)
      if (site.period(j) == period) return i;
  }
  return 0;
}

}  // namespace vqn2di
