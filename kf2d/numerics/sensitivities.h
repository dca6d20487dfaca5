#pragma once
// Sensitivities of the responses of a mode pass to the conductivities of
// the free media, by reciprocity: every response is a linear functional of
// the secondary field, so one adjoint solution per receiver with the
// factors already in the band matrix, contracted with the derivative of the
// element matrices and the total field, gives the derivative with respect
// to every medium at once.  The Jacobian rows are derivatives with respect
// to log10 of each medium's resistivity.

#include <vector>

#include "kf2d/numerics/farray.h"
#include "kf2d/numerics/fem_pass.h"
#include "kf2d/numerics/media.h"
#include "kf2d/numerics/model.h"
#include "kf2d/numerics/receivers.h"

namespace kf2d {

// The functional whose sensitivity a stage computes.
enum class Stage { U, V, W };

// Tables of one pass, indexed (ir, n): receiver ir = 1..NRC, free medium
// n = 1..NMED.  Sized on first use, reused afterwards.
struct Sensitivities {
  FArray2<cdouble> SU, SV, SW;   // derivatives of U, V, W by the conductivity
  FArray1<int> IRMED;            // (ir) medium label of the receiver element
  FArray2<cfloat> RHSM;          // (col, e) adjoint right-hand sides / solutions of the stages
  FArray2<float> JRXY, JPXY;     // TE log10 apparent resistivity and phase
  FArray2<cfloat> JKZY;          // TE tipper
  FArray2<float> JRYX, JPYX;     // TM log10 apparent resistivity and phase
  FArray2<cfloat> JTPE;          // TM ratio
  std::vector<int> medium_of_label;  // label -> free medium (0 for none)
};

// Everything of the pass that the sensitivities read.
struct PassView {
  const MeshModel& m;
  const Media& media;
  const FemPass& p;           // factors in A, secondary field in F
  const ReceiverState& rs;    // receiver fields and stencils of the pass
  const Responses& resp;      // responses of frequency p.IF
};

// Stages U, V, W as the data subsets NIOP(1..6) require, their adjoint
// systems solved together, then the Jacobian rows.  Must follow
// receiver_responses of the same pass.
void sensitivities(const PassView& pv, const FArray1<int>& NIOP, Sensitivities& s);

// Column col of RHSM: the weights of receiver ir's V (kind V) or W (kind W)
// on the secondary field; kind V also sets IRMED(ir).
void functional_weights(const PassView& pv, int ir, int col, Stage kind, Sensitivities& s);

// Adds the element contributions with the adjoint solutions in the columns
// col0+1..col0+NRC of RHSM to SU, SV or SW.
void element_sensitivities(const PassView& pv, Stage kind, int col0, Sensitivities& s);

// Turns SU, SV, SW into the Jacobian rows of the pass's mode.
void jacobian_rows(const PassView& pv, Sensitivities& s);

}  // namespace kf2d
