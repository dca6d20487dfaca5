/*
 * Checks that each number a run computes is finite and throws ComputationFailed at the first one
 * that is not. It covers the responses and record field values of a mode pass, the edge layerings'
 * apparent resistivity and phase, the misfit, and the damped step of each free medium. Each
 * message is built by fail from a location prefix (frequency, mode, receiver, medium or
 * iteration), the offending value's text and a reason. The reason is the single-precision limit
 * unless a check gives its own.
 */
#include "kf2d/driver/non_finite.h"

#include <cmath>

#include "checks/ranges.h"

namespace kf2d {

namespace {

// A NaN or infinity in either part makes the whole value non-finite.
bool finite(cfloat c) { return std::isfinite(c.real()) && std::isfinite(c.imag()); }

std::string frequency_text(int IF, float FREQ) {
  return "frequency " + std::to_string(IF) + " (" + checks::value_text(FREQ) + " Hz)";
}

// Why a forward result may not stay finite.
constexpr const char* kForwardReason =
    "the mesh, the resistivities and the frequencies are beyond what single-precision finite "
    "elements can represent";

// The message reads: what, " is ", the value's text, then the reason in parentheses.
[[noreturn]] void fail(const std::string& what, float value, const char* reason = kForwardReason) {
  throw ComputationFailed(what + " is " + checks::value_text(value) +
                          ": the computation did not stay finite (" + reason +
                          "); it is not written as a result");
}

}  // namespace

void check_pass_results(int IF, const MeshModel& m, int IDX, const Responses& resp,
                        const std::vector<ReceiverRecord>& records) {
  static const char* const kTE[4] = {"EXN", "HYN", "HZN", "TIP"};
  static const char* const kTM[4] = {"HXN", "EYN", "EZN", "TPE"};
  // Only IDX 2 is taken as TE; every other value, 3 included, selects the TM names and tables.
  const bool te = IDX == 2;
  const float FREQ = m.FREQ(IF);
  auto where = [&](int ir) {
    return frequency_text(IF, FREQ) + (te ? ", TE" : ", TM") + " pass: receiver " +
           std::to_string(ir) + " (node column " + std::to_string(m.IRC(ir)) + "): ";
  };
  // Receivers are checked in order 1..NRC, and within a receiver apparent resistivity comes before
  // phase, then the real and imaginary parts of the ratio, so the message names the first
  // non-finite one.
  for (int ir = 1; ir <= m.NRC; ++ir) {
    const float rho = te ? resp.RXY(IF, ir) : resp.RYX(IF, ir);
    const float phase = te ? resp.PXY(IF, ir) : resp.PYX(IF, ir);
    const cfloat ratio = te ? resp.KZY(IF, ir) : resp.KTM(IF, ir);
    if (!std::isfinite(rho)) fail(where(ir) + "the apparent resistivity", rho);
    if (!std::isfinite(phase)) fail(where(ir) + "the phase", phase);
    const char* name = te ? "the tipper" : "the ratio of vertical to horizontal field";
    if (!std::isfinite(ratio.real())) fail(where(ir) + "the real part of " + name, ratio.real());
    if (!std::isfinite(ratio.imag())) fail(where(ir) + "the imaginary part of " + name, ratio.imag());
  }
  for (const ReceiverRecord& r : records)
    for (int i = 0; i < 4; ++i) {
      const cfloat v = r.values[static_cast<std::size_t>(i)];
      // A record value that is finite in both parts is skipped; otherwise one of the two fail
      // calls below always throws.
      if (finite(v)) continue;
      // Index i picks the field name, so i = 1 in a TE pass names HYN and in a TM pass names EYN.
      const std::string name = (te ? kTE : kTM)[i];
      if (!std::isfinite(v.real())) fail(where(r.ir) + "RE(" + name + ")", v.real());
      // The real part was finite here, so the imaginary part is the non-finite one and is reported
      // without a further test.
      fail(where(r.ir) + "IM(" + name + ")", v.imag());
    }
}

void check_edge_responses(int IF, float FREQ, const EdgeResponse& left, const EdgeResponse& right) {
  const EdgeResponse* sides[2] = {&left, &right};
  for (int s = 0; s < 2; ++s) {
    const std::string where = frequency_text(IF, FREQ) + ": the " + (s == 0 ? "left" : "right") +
                              " edge layering's ";
    if (!std::isfinite(sides[s]->RHA)) fail(where + "apparent resistivity RHA", sides[s]->RHA);
    if (!std::isfinite(sides[s]->PHA)) fail(where + "phase PHA", sides[s]->PHA);
  }
}

void check_misfit(int ITER, float RMSERR, float OBJFUN) {
  const std::string where = "iteration " + std::to_string(ITER) + ": ";
  // Misfit failures replace the forward reason, since RMSERR and OBJFUN come from summing squared
  // residuals.
  static const char* const reason = "the sum of the squared residuals overflowed";
  if (!std::isfinite(RMSERR)) fail(where + "RMSERR", RMSERR, reason);
  if (!std::isfinite(OBJFUN)) fail(where + "OBJFUN", OBJFUN, reason);
}

void check_step(int ITER, const Media& md, const NormalEquations& ne) {
  for (int n = 1; n <= md.NMED; ++n) {
    // The step is a double; the float cast only serves the message, and infinity or NaN stays
    // non-finite when narrowed.
    const double step = ne.GNM(n, 0);
    if (std::isfinite(step)) continue;
    // The message gives both the free-medium number n and its position IDXM(n) in the medium list.
    fail("iteration " + std::to_string(ITER) + ": the damped step of free medium " +
             std::to_string(n) + " (medium " + std::to_string(md.IDXM(n)) + " of the list)",
         static_cast<float>(step),
         "a free medium whose class weight is 0 and to which no datum is sensitive leaves the "
         "normal equations without a pivot");
  }
}

}  // namespace kf2d
