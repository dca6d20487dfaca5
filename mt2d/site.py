"""The Site record: what one EDI file holds about one station.

Values are kept as the file gives them: impedances in field units
(mV/km)/nT, in the file's own frame (x north, y east, z down) and
time convention (exp(+iwt) for every writer seen), frequencies in Hz in the
file's order.  Missing values (the file's EMPTY marker) are NaN.  Nothing is
rotated or converted on reading; the modules that use a Site do that
explicitly.
"""
from __future__ import annotations

from dataclasses import dataclass, field

import numpy as np

# (mV/km)/nT to ohm: mu0 * 1e3 = 4 pi 1e-4.
FIELD_TO_OHM = 4.0e-4 * np.pi


@dataclass
class Site:
    name: str                     # DATAID, else the file name without its suffix
    lat: float                    # degrees, north positive
    lon: float                    # degrees, east positive
    elev: float                   # metres; NaN when the file gives none
    freq: np.ndarray              # (nf,) Hz, in the file's order
    z: np.ndarray                 # (nf, 2, 2) complex, [[Zxx, Zxy], [Zyx, Zyy]], (mV/km)/nT
    z_var: np.ndarray             # (nf, 2, 2) variance of each complex element; NaN where missing
    tipper: np.ndarray | None = None      # (nf, 2) complex [Tx, Ty]: Hz = Tx Hx + Ty Hy
    tipper_var: np.ndarray | None = None  # (nf, 2) variances
    zrot: np.ndarray | None = None        # (nf,) degrees, as stored (never applied on reading)
    trot: np.ndarray | None = None        # (nf,) degrees, as stored
    header: dict[str, str] = field(default_factory=dict)  # >HEAD keys (upper case) and values
    source: str = ""              # the file it was read from
    notes: list[str] = field(default_factory=list)  # what the reader noticed (dropped blocks, ...)

    @property
    def period(self) -> np.ndarray:
        return 1.0 / self.freq
