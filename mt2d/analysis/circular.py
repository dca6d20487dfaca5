"""Statistics of axial angles: strikes known up to 180 degrees (a line)
or up to 90 degrees (an impedance strike, the 90-degree ambiguity).

Angles of period p are mapped onto the full circle by k = 360 / p
(doubling for p = 180, quadrupling for p = 90), averaged as unit vectors
(optionally weighted), and mapped back.  The spread is the circular
standard deviation sqrt(-2 ln R) / k, R the mean resultant length of the
mapped angles (0 when all agree; large when they scatter); R itself is
reported as well (1 when all agree, 0 for uniformly spread angles).
"""
from __future__ import annotations

import math
from dataclasses import dataclass

import numpy as np


@dataclass(frozen=True)
class AxialMean:
    mean: float        # degrees in 0..period; NaN without data
    spread: float      # circular standard deviation, degrees
    resultant: float   # mean resultant length R, 0..1
    count: int
    period: float

    def as_dict(self) -> dict:
        def r(v):
            return None if not math.isfinite(v) else round(v, 2)
        return {"mean": r(self.mean), "spread": r(self.spread),
                "resultant": r(self.resultant), "count": self.count}


def axial_mean(angles, period: float = 180.0, weights=None) -> AxialMean:
    """Mean direction of angles (degrees) known up to `period`; NaN angles
    are left out."""
    a = np.asarray(angles, float).ravel()
    w = np.ones_like(a) if weights is None else np.asarray(weights, float).ravel()
    ok = np.isfinite(a) & np.isfinite(w) & (w > 0)
    a, w = a[ok], w[ok]
    if a.size == 0:
        return AxialMean(math.nan, math.nan, math.nan, 0, period)
    k = 360.0 / period
    c = float(np.sum(w * np.cos(np.radians(k * a))) / np.sum(w))
    s = float(np.sum(w * np.sin(np.radians(k * a))) / np.sum(w))
    r = math.hypot(c, s)
    mean = (math.degrees(math.atan2(s, c)) / k) % period if r > 1e-12 else math.nan
    spread = math.degrees(math.sqrt(max(0.0, -2.0 * math.log(r)))) / k if r > 1e-12 else math.inf
    return AxialMean(mean, spread, min(r, 1.0), int(a.size), period)


def axial_difference(a, b, period: float = 180.0):
    """Signed smallest difference a - b of axial angles, in -period/2..period/2."""
    d = (np.asarray(a, float) - np.asarray(b, float)) % period
    return np.where(d > period / 2.0, d - period, d)


def resolve(strike90: float, reference: float) -> float:
    """Of strike90 and strike90 + 90 (in 0..180), the one nearer the
    axial angle `reference` (0..180)."""
    candidates = np.array([strike90 % 180.0, (strike90 + 90.0) % 180.0])
    return float(candidates[np.argmin(np.abs(axial_difference(candidates, reference)))])
