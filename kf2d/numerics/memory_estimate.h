#pragma once
// The memory a kf2d run takes, estimated from the sizes of its deck before
// the tables are allocated: the element tables of the mesh, the banded
// system of the largest mode pass (NN equations by NB band entries, single
// complex) with its condensation coefficients and, for an inversion, the
// receivers' right-hand sides of the sensitivities and the normal equations
// over the free media.  Each worker that gets a frequency has the tables of
// a pass and of its sensitivities; each pass keeps its weighted rows until
// the normal equations take them in order.

#include "kf2d/numerics/model.h"

namespace kf2d {

struct DeckSize {
  int NODEY = 0;   // node columns
  int NODEZ = 0;   // node rows, air rows included
  int NAIR = 0;    // air rows (10 when TE is solved)
  int IDX = 1;     // 1 TE and TM, 2 TE, 3 TM
  int NEXEC = 1;   // 2: an inversion
  int NFREQ = 0;   // frequencies
  int NRC = 0;     // receivers
  int NMED = 0;    // free media of an inversion (0 while not known)
  int workers = 1; // workers sharing the frequencies, each with the tables of a pass
};

// The sizes of a model built from its deck; NMED and the workers as given.
DeckSize deck_size(const MeshModel& m, int NMED = 0, int workers = 1);

// Bytes the run takes at its peak, the program itself included.
double estimate_bytes(const DeckSize& size);

// True when the banded system of the largest mode pass (NN equations by NB
// band entries) has no more entries than the solver's int counts reach.
bool band_within_index_range(const DeckSize& size);

}  // namespace kf2d
