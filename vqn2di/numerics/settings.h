#pragma once
// Run settings of vqn2di, read from vqn2di_params in this order.

#include <string>

namespace vqn2di {

struct Settings {
  char mode = ' ';        // m/M: TM only, e/E: TE only, b/B: both
  std::string modfil;     // model file name (trailing blanks removed)
  int maxit = 0;          // maximum number of accepted iterations
  std::string tmfil;      // TM data file (read when TM is selected)
  std::string tefil;      // TE data file (read when TE is selected)
  float errtrm = 0.0f;    // target rms misfit
  float tau = 0.0f;       // weight of the roughness term
  float damp = 0.0f;      // damping factor: read and echoed only
  float floortm = 0.0f;   // TM noise floor (a fraction after the echo)
  float floorte = 0.0f;   // TE noise floor (a fraction after the echo)
  char ifix = 'n';        // y/Y: some parameters are clamped to the prior
  std::string fixfil;     // fixed-parameter file name
  float tauc = 0.0f;      // weight of the clamping term (0 unless ifix)
  char norm = 'l';        // g/G: gradient norm, anything else: Laplacian
};

inline bool tm_selected(char mode) {
  return mode == 'm' || mode == 'M' || mode == 'b' || mode == 'B';
}
inline bool te_selected(char mode) {
  return mode == 'e' || mode == 'E' || mode == 'b' || mode == 'B';
}
inline bool clamping(char ifix) { return ifix == 'y' || ifix == 'Y'; }
inline bool gradient_norm(char norm) { return norm == 'g' || norm == 'G'; }

}  // namespace vqn2di
