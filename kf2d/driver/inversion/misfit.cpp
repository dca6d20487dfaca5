/*
 * Computes the misfit pass by pass and then per model. form_residuals writes a pass's weighted
 * residuals into RESID, and add_residuals adds their squares and count to the MisfitState. At the
 * last pass of the last frequency, complete_model turns SUMSQ and ND into RMSERR and OBJFUN,
 * judge_model sets NEDWN, and misfit writes the lines. Passes must come in order, because the
 * first pass of the first frequency clears the sums.
 */
#include "kf2d/driver/inversion/misfit.h"

#include <cmath>

#include "kf2d/driver/formats/input_error.h"
#include "kf2d/driver/non_finite.h"
#include "kf2d/driver/formats/unit_numbers.h"
#include "kf2d/numerics/fem_pass.h"
#include "kf2d/numerics/forward.h"
#include "textio/layout.h"

namespace kf2d {

void size_misfit(MisfitState& ms, int nsd) {
  size_residuals(ms.RESID, nsd);
  ms.NR = 0;
}

void size_residuals(std::vector<double>& RESID, int nsd) {
  // A station gives at most four residuals, from TE groups 1, 2, 5 and 6; for example, nsd 10
  // gives 40 entries. A negative nsd gives none.
  const size_t n = static_cast<size_t>(4 * (nsd > 0 ? nsd : 0));
  // The vector is reassigned only when its size changes. Otherwise the old values stay until a
  // pass overwrites them.
  if (RESID.size() != n) RESID.assign(n, 0.0);
}

int usable_data_count(const InversionControl& ctl, const ObservedData& obs, int NFREQ, int IDX0) {
  const int npass = pass_count(IDX0);
  int count = 0;
  for (int IF = 1; IF <= NFREQ; ++IF)
    for (int IPASS = 1; IPASS <= npass; ++IPASS)
      count += pass_row_count(PassIndex{IF, IPASS, NFREQ, npass, pass_mode(IDX0, IPASS)}, ctl, obs);
  return count;
}

void pass_residuals(const PassIndex& pi, const MisfitInputs& in, MisfitState& ms) {
  // NR is set before residuals() is taken, so the span covers exactly this pass.
  ms.NR = form_residuals(pi, in, ms.RESID);
  add_residuals(pi, ms.residuals(), ms);
}

int form_residuals(const PassIndex& pi, const MisfitInputs& in, std::vector<double>& RESID) {
  const int IF = pi.IF;
  const InversionControl& ctl = in.ctl;
  const ObservedData& obs = in.obs;
  const Responses& resp = in.resp;
  int NR = 0;

  // One group: the stations in order, a datum only when its error is below
  // the subset's threshold; the quotient in single precision.
  auto group = [&](int subset, const FArray2<float>& err, auto quotient) {
    if (ctl.NIOP(subset) != 1) return;
    for (int ks = 1; ks <= obs.NSD; ++ks) {
      const float e = err(IF, ks);
      // The negated test also skips an error equal to the threshold and a NaN error.
      if (!(e < ctl.ERRMAX(subset))) continue;
      // The quotient is rounded to single precision before it is stored. For example, RXYO 100,
      // RXY 10 and error 0.5 give log10(10) / 0.5 = 2.
      RESID[static_cast<size_t>(NR)] = static_cast<float>(quotient(ks) / e);
      ++NR;
    }
  };
  if (pi.IDX == MODE_TE) {
    // Apparent resistivities enter as a log ratio, while phases and tipper parts enter as plain
    // differences.
    group(1, obs.SRXY, [&](int ks) { return std::log10(obs.RXYO(IF, ks) / resp.RXY(IF, ks)); });
    group(2, obs.SPXY, [&](int ks) { return obs.PXYO(IF, ks) - resp.PXY(IF, ks); });
    // The real and imaginary tipper parts are separate subsets, but both use the SKZY errors.
    group(5, obs.SKZY, [&](int ks) { return obs.KZYO(IF, ks).real() - resp.KZY(IF, ks).real(); });
    group(6, obs.SKZY, [&](int ks) { return obs.KZYO(IF, ks).imag() - resp.KZY(IF, ks).imag(); });
  } else {
    group(3, obs.SRYX, [&](int ks) { return std::log10(obs.RYXO(IF, ks) / resp.RYX(IF, ks)); });
    group(4, obs.SPYX, [&](int ks) { return obs.PYXO(IF, ks) - resp.PYX(IF, ks); });
  }
  return NR;
}

void add_residuals(const PassIndex& pi, std::span<const double> resid, MisfitState& ms) {
  // Only the first pass of the first frequency clears the sums, so every later pass adds to the
  // same model.
  if (pi.IF == 1 && pi.IPASS == 1) {
    ms.ND = 0;
    ms.SUMSQ = 0.0f;
    ms.OBJFUN = 0.0f;
  }
  // Each square added in double precision to the single-precision sum.
  for (const double r : resid) ms.SUMSQ = static_cast<float>(static_cast<double>(ms.SUMSQ) + r * r);
  ms.ND += static_cast<int>(resid.size());
}

void complete_model(const MisfitInputs& in, MisfitState& ms) {
  if (ms.ND <= 0)
    throw InputError(NO_USABLE_DATA);
  const float damping = in.ctl.FMRQ + in.ctl.DAMP;
  // The a priori term vanishes with the damping that carries it (WD is
  // proportional to FMRQ + DAMP): no 0/0 when both are zero.
  const float g = damping != 0.0f ? in.ctl.DAMP / damping : 0.0f;
  // For example, SUMSQ 50 over ND 200 gives RMSERR 0.5.
  ms.RMSERR = std::sqrt(ms.SUMSQ / static_cast<float>(ms.ND));
  // OBJFUN was cleared by add_residuals at the model's first pass, so the a priori terms start
  // from zero.
  float obj = ms.OBJFUN;
  for (int n = 1; n <= in.media.NMED; ++n) {
    const float d = in.media.PREF(n) - in.media.P(n);
    const float sq = d * d;
    // Each free medium adds g times WD(n) times (PREF - P) squared, accumulated in double.
    obj = static_cast<float>(static_cast<double>(obj) +
                             static_cast<double>(g) * in.normal.WD(n) * static_cast<double>(sq));
  }
  // The data term ND times RMSERR squared equals SUMSQ up to rounding; for example, 200 times 0.25
  // is 50.
  ms.OBJFUN = obj + static_cast<float>(ms.ND) * (ms.RMSERR * ms.RMSERR);
}

void judge_model(const MisfitState& ms, int& NEDWN) {
  // For example, PRVRMS 2.0 needs RMSERR below 1.999. A NaN fails the comparison. NEDWN is cleared
  // here and never set.
  if (!(ms.RMSERR < ACCEPT_FRACTION * ms.PRVRMS)) NEDWN = 0;
}

void misfit(textio::Units& units, const PassIndex& pi, int ITER, int& NEDWN,
            const MisfitInputs& in, MisfitState& ms) {
  ms.NR = form_residuals(pi, in, ms.RESID);
  misfit(units, pi, ITER, NEDWN, in, ms.residuals(), ms);
}

void misfit(textio::Units& units, const PassIndex& pi, int ITER, int& NEDWN,
            const MisfitInputs& in, std::span<const double> resid, MisfitState& ms) {
  static const textio::Layout loaded("(/,/,' NO. OF DATA POINTS LOADED =',I5)");
  static const textio::Layout initial("(/,/,' COMPUTED RMSERR FOR INITIAL GUESS IS',E12.4)");
  static const textio::Layout iter_line(
      "(' ITER =',I3,', RMSERR =',E12.4,', OBJFUN =',E12.4,', FMRQ =',F6.3,', NEDWN =',I2)");
  static const textio::Layout log_line(
      "(' ITER =',I3,' (FileID=',I3,') ',', RMSERR =',E12.4,', OBJFUN =',E12.4,', FMRQ =',F6.3,"
      "', NEDWN =',I2)");

  add_residuals(pi, resid, ms);
  // Only the last pass of the last frequency completes the model, and earlier passes only
  // accumulate.
  if (pi.IF != pi.NFREQ || pi.IPASS != pi.NPASS) return;

  complete_model(in, ms);
  check_misfit(ITER, ms.RMSERR, ms.OBJFUN);
  // The first model has no earlier model to be judged against, so only its point count and RMSERR
  // are listed.
  if (ITER == 1) {
    units.write(kUnitListing, loaded, {ms.ND});
    units.write(kUnitListing, initial, {ms.RMSERR});
    units.write(textio::kConsole, initial, {ms.RMSERR});
  } else {
    judge_model(ms, NEDWN);
    const textio::Values line{ITER, ms.RMSERR, ms.OBJFUN, in.ctl.FMRQ, NEDWN};
    units.write(kUnitListing, iter_line, line);
    units.write(textio::kConsole, iter_line, line);
  }
  // The listing reaches its file with the lines of each evaluation, before
  // the iteration log's record: whatever the log holds, the listing holds.
  units.flush(kUnitListing);
  // The log record gives ITER - 1 as the file id next to the iteration number.
  units.write(kUnitIterLog, log_line, {ITER, ITER - 1, ms.RMSERR, ms.OBJFUN, in.ctl.FMRQ, NEDWN});
}

}  // namespace kf2d
