"""The Site record: what one EDI file holds about one station.

Impedances are in field units (mV/km)/nT, in geographic axes (x north,
y east, z down) and the time convention exp(+iwt), whatever the file
stated: the reader turns values given in axes turned by ZROT (TROT) back
to north/east frequency by frequency and conjugates exp(-iwt) values
(mt2d.edi.frame); `applied` says what it did.  The one exception is a
frequency whose impedance (tipper) has an element missing and was written
in axes that are not a whole number of quarter turns from north: it
cannot be rotated and stays in the file's axes, whose angle z_axes
(t_axes) gives.  zrot and trot keep the file's angles as read.
Frequencies are in Hz in the file's order.  Missing values (the file's
EMPTY marker, INF, NaN) are NaN.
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
    zrot: np.ndarray | None = None        # (nf,) degrees, the file's ZROT as read
    trot: np.ndarray | None = None        # (nf,) degrees, the file's TROT as read
    header: dict[str, str] = field(default_factory=dict)  # >HEAD keys (upper case) and values
    source: str = ""              # the file it was read from
    notes: list[str] = field(default_factory=list)  # what the reader noticed (dropped blocks, ...)
    z_axes: np.ndarray | None = None      # (nf,) degrees from north of the x axis of z; None: 0
    t_axes: np.ndarray | None = None      # (nf,) the same for the tipper; None: 0
    applied: list[str] = field(default_factory=list)  # rotations and conjugation made on reading
    three_d: np.ndarray | None = None     # (nf,) impedances made missing by prepare's --drop-3d

    @property
    def period(self) -> np.ndarray:
        return 1.0 / self.freq
