#include "vqn2di/driver/sensitivity_output.h"

#include <vector>

#include "textio/sensitivity_file.h"
#include "vqn2di/driver/loop_problem.h"
#include "vqn2di/numerics/parameter_map.h"
#include "vqn2di/numerics/sensitivity.h"

namespace vqn2di {

void write_sensitivity(RunContext& c) {
  const Problem pb{c.settings, c.grid, c.model, c.data, c.rough, solver_kind(c.options)};
  const std::vector<double> s = cumulative_sensitivity(pb, c.pool);
  const Grid& g = c.grid;
  std::vector<textio::SensitivityLine> lines;
  lines.reserve(s.size());
  ParameterMap(g).cells([&](int kp, int j, int i) {
    lines.push_back({{i, j}, s[static_cast<size_t>(kp - 1)]});
  });
  textio::write_sensitivity_file(textio::kSensitivityFile, lines);
}

}  // namespace vqn2di
