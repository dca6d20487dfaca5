"""Induction arrows and the strike the tipper implies.

The tipper T = [Tx, Ty] gives Hz = Tx Hx + Ty Hy (x north, y east).  The
real induction arrow is drawn in the Parkinson convention: the vector
(-Re Tx, -Re Ty) in (north, east), which points towards conductors (away
from them in Wiese's convention, the vector without the minus signs).

In a 2D earth Hz comes from the field across strike only, so T lies along
the direction across strike in both its real and imaginary parts.  The
tipper's strike is the principal axis of the two vectors (the direction u
maximising (u.Re T)^2 + (u.Im T)^2) turned by 90 degrees; unlike the
impedance strike it has no 90-degree ambiguity.
"""
from __future__ import annotations

from dataclasses import dataclass

import numpy as np

# Below this |T| the tipper's direction says little (1D-like or noise).
MIN_TIPPER = 0.05


@dataclass
class Arrows:
    """Real induction arrows (Parkinson), shaped like the tipper without
    its last axis: north and east components, length, azimuth in degrees
    clockwise from north."""

    north: np.ndarray
    east: np.ndarray

    @property
    def length(self) -> np.ndarray:
        return np.hypot(self.north, self.east)

    @property
    def azimuth(self) -> np.ndarray:
        return np.degrees(np.arctan2(self.east, self.north)) % 360.0


def parkinson_arrows(tipper: np.ndarray) -> Arrows:
    """Real induction arrows, pointing towards conductors, of tippers (..., 2)."""
    t = np.asarray(tipper, complex)
    return Arrows(-t[..., 0].real, -t[..., 1].real)


def tipper_strike(tipper: np.ndarray) -> tuple[np.ndarray, np.ndarray]:
    """(strike in degrees 0..180 clockwise from north, |T|) of tippers (..., 2);
    the strike is NaN where |T| is below MIN_TIPPER or missing."""
    t = np.asarray(tipper, complex)
    re, im = t.real, t.imag
    mxx = re[..., 0] ** 2 + im[..., 0] ** 2
    myy = re[..., 1] ** 2 + im[..., 1] ** 2
    mxy = re[..., 0] * re[..., 1] + im[..., 0] * im[..., 1]
    across = 0.5 * np.degrees(np.arctan2(2.0 * mxy, mxx - myy))
    size = np.sqrt(mxx + myy)
    with np.errstate(invalid="ignore"):
        strike = np.where(size >= MIN_TIPPER, (across + 90.0) % 180.0, np.nan)
    return strike, size
