#pragma once
// The union station and period lists of vqn2di's data files, the tables of
// both modes indexed by period and station, and the data count.

#include "vqn2di/driver/io.h"
#include "vqn2di/numerics/data_tables.h"
#include "vqn2di/numerics/settings.h"

namespace vqn2di {

// Position (from 1) of `value` in `list` (a station or period list), exact
// comparison; 0 when absent.
template <class T>
int position(const Array1<T>& list, T value) {
  for (int n = 1; n <= list.size(); ++n)
    if (list(n) == value) return n;
  return 0;
}

// Builds stalst/nsta and perlst/nper from the mapped sites of the selected
// modes and moves every datum to its (period, station) slot.
void build_tables(RunIo& io, const Settings& settings, DataTables& data);

// ndata (two per datum held in the tables) and chi2des; no data ends the run.
void count_data(RunIo& io, const Settings& settings, DataTables& data);

// The site of `file` whose datum the tables hold at model column `column` and
// period `period` (the last such site, as later sites overwrite earlier
// ones); 0 when there is none.
int site_at(const ModeFile& file, int column, float period);

}  // namespace vqn2di
