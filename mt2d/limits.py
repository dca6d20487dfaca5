"""The table limits of both programs and what to do when a survey exceeds them,
and the ranges of the numbers they accept.

Standard limits: vqn2di holds 16 sites per data file, 34 periods, 160
columns and 132 earth rows (TE adds 8 air rows to at most 140); kf2d holds
149 node rows including its 10 air rows, and 401 node columns (a code
record holds 400 element columns).  The programs' option --large sizes the
tables from the input instead; it does not lift kf2d's 401 node columns.
"""
from __future__ import annotations

from dataclasses import dataclass

import numpy as np


# --- the fixed sizes of the programs' files and tables ---------------------------
VQN2DI_AIR_ROWS = 8             # air rows vqn2di puts above a TE model
VQN2DI_BLOCK_TABLE = 18         # resistivities of a model file's block table
KF2D_AIR_ROWS = 10              # air rows kf2d puts above a TE mesh
KF2D_CODES = 62                 # resistivity codes 0-9a-zA-Z of a deck: 0 air, 61 (Z) sea water
KF2D_RESISTIVITIES = 61         # NRES, the deck's resistivity table (codes 1..61)
KF2D_ROW_MEDIA = 125            # media of one listed parameter row
KF2D_MEDIA = 1768               # media of the whole control file


@dataclass(frozen=True)
class Limit:
    program: str
    what: str
    limit: int
    large_lifts: bool
    advice: str


_SITES, _PERIODS, _COLUMNS, _ROWS = 16, 34, 160, 132     # vqn2di's standard tables
VQN2DI_SITES = Limit("vqn2di", "sites per data file", _SITES, True,
                     f"thin the sites evenly with --thin {_SITES} or choose them with --sites")
VQN2DI_PERIODS = Limit("vqn2di", "periods", _PERIODS, True, f"use fewer periods (--periods {_PERIODS} or fewer)")
VQN2DI_COLUMNS = Limit("vqn2di", "model columns", _COLUMNS, True,
                       "use wider core cells (--cell-width) or fewer sites (--thin)")
VQN2DI_ROWS = Limit("vqn2di", f"earth rows ({VQN2DI_AIR_ROWS} air rows are added for TE, "
                    f"{_ROWS + VQN2DI_AIR_ROWS} in all)", _ROWS, True,
                    "narrow the period range (--period-list) or thicken the first row (--first-row)")
KF2D_COLUMNS = Limit("kf2d", "node columns", 401, False,
                     "use wider core cells (--cell-width) or fewer sites (--thin)")
KF2D_ROWS = Limit("kf2d", f"node rows including its {KF2D_AIR_ROWS} air rows", 149, True,
                  "narrow the period range (--period-list) or thicken the first row (--first-row)")


@dataclass(frozen=True)
class Sizes:
    sites: int
    periods: int
    vqn2di_columns: int
    vqn2di_rows: int
    kf2d_node_columns: int
    kf2d_node_rows: int       # including the 10 air rows


def exceeded(sizes: Sizes, large: bool) -> list[str]:
    """One message per limit the sizes exceed (those --large lifts are
    accepted when `large`)."""
    checks = [(VQN2DI_SITES, sizes.sites), (VQN2DI_PERIODS, sizes.periods),
              (VQN2DI_COLUMNS, sizes.vqn2di_columns), (VQN2DI_ROWS, sizes.vqn2di_rows),
              (KF2D_COLUMNS, sizes.kf2d_node_columns), (KF2D_ROWS, sizes.kf2d_node_rows)]
    out = []
    for lim, value in checks:
        if value <= lim.limit or (large and lim.large_lifts):
            continue
        more = ", or prepare for the programs' --large option with --large" if lim.large_lifts else ""
        out.append(f"{lim.program} takes at most {lim.limit} {lim.what}; this survey needs {value}: "
                   f"{lim.advice}{more}")
    return out


# --- the ranges of the numbers the programs read -------------------------------
# The same bounds as checks/ranges.h (docs/input-checks.md): a value outside
# ends a run of either program, so mt2d prepare never writes one.  Like the
# programs, a value is compared in single precision.

@dataclass(frozen=True)
class Range:
    lo: float
    hi: float
    text: str              # as the programs' messages show it

    def holds(self, values) -> np.ndarray:
        """True where a value, in single precision, lies in the range (False for NaN)."""
        v = np.asarray(values, dtype=np.float32)
        with np.errstate(invalid="ignore"):
            return (v >= np.float32(self.lo)) & (v <= np.float32(self.hi))


RESISTIVITY = Range(1.0e-4, 1.0e8, "1e-4 .. 1e8 ohm-m")
FREQUENCY = Range(1.0e-6, 1.0e6, "1e-6 .. 1e6 Hz")
PERIOD = Range(1.0e-6, 1.0e6, "1e-6 .. 1e6 s")
PHASE = Range(-180.0, 180.0, "-180 .. 180 degrees")
TIPPER = Range(-10.0, 10.0, "-10 .. 10")
DATA_ERROR = Range(1.0e-6, 1.0e6, "1e-6 .. 1e6")

# name in checks/ranges.h -> the range here
PROGRAM_RANGES = {"kResistivity": RESISTIVITY, "kFrequency": FREQUENCY, "kPeriod": PERIOD,
                  "kPhase": PHASE, "kTipper": TIPPER, "kDataError": DATA_ERROR}
