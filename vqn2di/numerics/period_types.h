#pragma once
// The per-period types of the evaluation: a worker's work arrays, the record
// each period of each mode leaves behind (fields, gradient terms, notices),
// and the workspace that holds them across evaluations.

#include <memory>
#include <vector>

#include "vqn2di/numerics/arrays.h"
#include "vqn2di/numerics/field_store.h"
#include "vqn2di/numerics/forward.h"
#include "vqn2di/numerics/notices.h"
#include "vqn2di/numerics/operators.h"
#include "vqn2di/numerics/parameter_map.h"
#include "vqn2di/numerics/tipper_response.h"

namespace vqn2di {

// Work arrays of one worker's period passes, reused from period to period
// and from evaluation to evaluation.
struct PeriodWork {
  Coefs coef;
  SystemMatrix sys;
  SolverWork solver;
  CVector fld, lam, lamh, dfld;
  Array1<cdouble> asrc, asrch;  // adjoint sources per column
  Array1<cdouble> rr;           // r1 + i r2 of the datum of each column
  Array1<TipperDerivative> tsrc;  // TE: adjoint sources of the tipper datum of each column
  // Set while the passes of one period at one model follow each other on
  // this worker (the sensitivities' passes of one datum after another): the
  // system, its factors and the forward field of the first pass serve the
  // rest, which solve their adjoints alone.
  bool forward_kept = false;

  // Sizes the column arrays for ny columns (on a worker's first period).
  void size_columns(int ny) {
    if (asrc.size() == ny) return;
    asrc.assign(ny);
    asrch.assign(ny);
    rr.assign(ny);
    tsrc.assign(ny);
  }
};

// A term of the data part of the gradient: gdat(kp) = gdat(kp) + term, the
// sum formed in double precision and rounded to single.
struct GradientTerm {
  int kp = 0;
  double term = 0.0;
};

// The gradient terms of one period.  Each parameter has one main term; a
// few parameters (at the sites) have extra terms, formed before or after
// their main term.  The terms are added to gdat period after period, TM
// periods before TE periods, and for each parameter in the order formed, so
// that the single-precision sums come out the same however the periods were
// shared among workers.
struct GradientTerms {
  std::vector<double> main;          // [kp - 1]
  std::vector<GradientTerm> before;  // in the order formed
  std::vector<GradientTerm> after;
};

// What the passes of one period of one mode leave behind.
struct PeriodRecord {
  bool tm = true;                   // mode: TM or TE
  int q = 0;                        // period
  int first = 1;                    // its first datum pair in res, wgt and jp
  FieldStore store;                 // its fields, for the slope and curvature
  GradientTerms terms;              // its gradient terms
  Notices notes;                    // warnings of its solves, in order
  int solves = 0;                   // linear solves made by its last pass
  int updates = 0;                  // solver updates made by its last pass
  bool found = true;                // its last Jp pass found its records
  bool factored = false;            // the solver at hand holds its factorisation
                                    // at the evaluated model (no factor again)
  // Its own solver when every period keeps its factorisation from the
  // evaluation for the slope-and-curvature passes at the same model
  // (Problem::keep_factors); its worker's solver is used otherwise.
  std::unique_ptr<LinearSolver> own;
};

// Work arrays of the evaluations and the fields they leave behind.
struct Workspace {
  std::vector<PeriodWork> workers;   // one per worker of the pool
  std::vector<PeriodRecord> periods; // used TM periods ascending, then TE
  ParameterMap params;               // the free cells and their numbering
  RVector jp, rp, rwork;
  bool complete = false;             // the records hold one whole evaluation
  // With the direct solver: the direction of the next evaluation's trial
  // step (empty: none).  Each period of that evaluation also solves its
  // perturbation system along it while the period's factorisation is at
  // hand, and jp holds the result for the slope-and-curvature pass along
  // the same direction (ahead_done), which then solves nothing.
  RVector ahead;
  bool ahead_done = false;
  int solves = 0;                    // linear solves made by the last pass
  int updates = 0;                   // solver updates made by the last pass
};

}  // namespace vqn2di
