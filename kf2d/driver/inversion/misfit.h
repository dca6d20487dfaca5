#pragma once
// Misfit of an inversion: the weighted residuals of every mode pass (in the
// row order that the sensitivities and the normal equations use), and at
// the end of each model its RMSERR, OBJFUN, acceptance and iteration lines
// on the listing, the console and zhb_ITER_rms.log.

#include <span>
#include <vector>

#include "kf2d/numerics/control.h"
#include "kf2d/numerics/media.h"
#include "kf2d/numerics/model.h"
#include "kf2d/numerics/normal_equations.h"
#include "kf2d/numerics/observed.h"
#include "textio/units.h"

namespace kf2d {

// Acceptance rule: a model is accepted only when its RMSERR is below this
// fraction of the last accepted one (at least 0.05 % lower).
inline constexpr float ACCEPT_FRACTION = 0.9995f;

// Why an inversion in which no datum passes its threshold is refused.
inline constexpr const char* NO_USABLE_DATA =
    "datinmt: no datum of the inverted stations, frequencies and subsets has an error below its "
    "threshold ERRMAX of i2mtpr: there is nothing to invert";

struct MisfitState {
  std::vector<double> RESID;  // residuals of the current pass, RESID[0..NR-1]
  int NR = 0;                 // residuals of the current pass
  int ND = 0;                 // data used by the current model, all passes
  float SUMSQ = 0.0f;         // running sum of squared residuals
  float RMSERR = 0.0f;        // of the current model
  float OBJFUN = 0.0f;
  float PRVRMS = 0.0f;        // of the last accepted model
  float PRVOBJ = 0.0f;

  // The residuals of the current pass, as the normal equations take them.
  std::span<const double> residuals() const { return {RESID.data(), static_cast<size_t>(NR)}; }
};

// Sizes RESID for nsd stations (a TE pass forms at most four groups).
void size_misfit(MisfitState& ms, int nsd);
// The same for the residuals of a pass kept elsewhere.
void size_residuals(std::vector<double>& RESID, int nsd);

// What the misfit of a pass reads besides the pass index.
struct MisfitInputs {
  const InversionControl& ctl;  // NIOP, ERRMAX, DAMP, FMRQ
  const ObservedData& obs;
  const Responses& resp;        // computed responses of the pass's frequency
  const Media& media;           // P and PREF of the free media
  const NormalEquations& normal;  // WD of the last damped step
};

// Number of data of the whole model that pass their thresholds: the rows
// of every pass of every frequency for the deck mode IDX0.
int usable_data_count(const InversionControl& ctl, const ObservedData& obs, int NFREQ, int IDX0);

// Starts a new model at the first pass of the first frequency, forms the
// residuals of the pass (TE groups 1, 2, 5, 6; TM groups 3, 4) and adds
// them to SUMSQ and ND: form_residuals into RESID, then add_residuals.
void pass_residuals(const PassIndex& pi, const MisfitInputs& in, MisfitState& ms);

// The residuals of the pass into RESID (sized by size_misfit's rule);
// returns their number.  Reads the responses of the pass's frequency only.
int form_residuals(const PassIndex& pi, const MisfitInputs& in, std::vector<double>& RESID);

// Starts a new model at the first pass of the first frequency and adds the
// squares of the pass's residuals to SUMSQ, one after the other, and their
// number to ND.
void add_residuals(const PassIndex& pi, std::span<const double> resid, MisfitState& ms);

// RMSERR and OBJFUN of the model whose passes are all in SUMSQ and ND.
// Throws InputError when no datum passed its threshold (ND = 0).
void complete_model(const MisfitInputs& in, MisfitState& ms);

// Acceptance rule of models after the first: NEDWN = 0 unless RMSERR is
// below ACCEPT_FRACTION times PRVRMS (a non-finite RMSERR is rejected).
void judge_model(const MisfitState& ms, int& NEDWN);

// The misfit after a pass of an inversion: residuals, and at the last pass
// of the last frequency the model's RMSERR, OBJFUN, acceptance (ITER > 1)
// and iteration lines.  FMRQ in the lines is the factor in force.
void misfit(textio::Units& units, const PassIndex& pi, int ITER, int& NEDWN,
            const MisfitInputs& in, MisfitState& ms);

// The same with the residuals of the pass already formed (form_residuals).
void misfit(textio::Units& units, const PassIndex& pi, int ITER, int& NEDWN,
            const MisfitInputs& in, std::span<const double> resid, MisfitState& ms);

}  // namespace kf2d
