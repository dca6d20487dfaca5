#pragma once
// The run context of vqn2di: one plain struct per owner, created once at
// start-up and passed by reference to the phases of the run.

#include <map>
#include <string>

#include "cmdline/options.h"
#include "parallel/pool.h"
#include "vqn2di/numerics/data_tables.h"
#include "vqn2di/numerics/evaluation.h"
#include "vqn2di/numerics/model.h"
#include "vqn2di/numerics/roughness.h"
#include "vqn2di/numerics/settings.h"

namespace vqn2di {

struct RunContext {
  cmdline::Options options;  // the command line's options (--large, --threads)
  Settings settings;  // the parameter file
  Grid grid;          // grid of the model file
  Model model;        // resistivities, prior, parameters, clamping mask
  DataTables data;    // observed data, station and period tables
  Roughness rough;    // roughness operator over the parameters
  Evaluation eval;    // results of the last evaluation
  parallel::Pool pool;  // workers of the periods (one unless run() sets more)
  std::map<int, std::string> site_names;  // model column -> site name (site_names.txt), for the error stream
};

}  // namespace vqn2di
