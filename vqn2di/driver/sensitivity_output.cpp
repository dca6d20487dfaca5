/*
 * Computes the cumulative sensitivities of the context's model and writes one line per earth cell,
 * giving its column, its row and the absolute and squared sums.
 */
#include "vqn2di/driver/sensitivity_output.h"

#include <vector>

#include "textio/sensitivity_file.h"
#include "vqn2di/driver/loop_problem.h"
#include "vqn2di/numerics/parameter_map.h"
#include "vqn2di/numerics/sensitivity.h"

namespace vqn2di {

void write_sensitivity(RunContext& c) {
  const Problem pb{c.settings, c.grid, c.model, c.data, c.rough, solver_kind(c.options)};
  const SensitivitySums s = cumulative_sensitivity(pb, c.pool);
  const Grid& g = c.grid;
  std::vector<textio::SensitivityLine> lines;
  lines.reserve(s.absolute.size());
  ParameterMap(g).cells([&](int kp, int j, int i) {
    // Parameter numbers kp start at 1, while the sums are indexed from 0.
    const size_t k = static_cast<size_t>(kp - 1);
    lines.push_back({{i, j}, s.absolute[k], s.squares[k]});
  });
  textio::write_sensitivity_files(lines);
}

}  // namespace vqn2di
