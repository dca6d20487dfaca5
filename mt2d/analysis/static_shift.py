"""Static shift: one factor per site and mode against the neighbours.

A galvanic distortion of the electric field scales a mode's apparent
resistivity by a constant at all periods and leaves its phase alone.  At
the shortest periods the fields sense only the ground near each site, so
neighbouring sites over the same near-surface ground should agree there;
a site whose curve lies above or below its neighbours' by a constant
factor is shifted.  Method, per site and mode:
  - the shortest periods are the common periods within one decade of the
    shortest;
  - at each of them where the site has a datum, the ratio of its apparent
    resistivity to the median of the neighbours' (the other sites within
    `window` metres along the profile that have a datum there);
  - the factor is the geometric median of those ratios (the median of
    their logarithms); a site without neighbours' data keeps factor 1.
Dividing the apparent resistivity by the factor (Z by its square root)
removes the shift.  The default window is three times the median spacing
of neighbouring sites.
"""
from __future__ import annotations

import math
from dataclasses import dataclass

import numpy as np

SHORT_DECADES = 1.0


def default_window(distance) -> float:
    d = np.sort(np.asarray(distance, float))
    gaps = np.diff(d)
    gaps = gaps[gaps > 0]
    return 3.0 * float(np.median(gaps)) if gaps.size else math.inf


@dataclass
class Shift:
    factor: np.ndarray       # (nsite,) rho_site / rho_neighbours; 1 where not estimated
    estimated: np.ndarray    # (nsite,) bool
    n_periods: np.ndarray    # (nsite,) periods that entered the estimate


def shift_factors(distance, periods, rho, present, window: float) -> Shift:
    """Factors of one mode: rho and present are (nsite, nper) at the
    ascending common periods, distance (nsite,) metres."""
    distance = np.asarray(distance, float)
    periods = np.asarray(periods, float)
    short = np.flatnonzero(periods <= periods.min() * 10.0 ** SHORT_DECADES)
    n = len(distance)
    factor, estimated, count = np.ones(n), np.zeros(n, bool), np.zeros(n, int)
    with np.errstate(divide="ignore", invalid="ignore"):
        logr = np.where(present, np.log10(rho), np.nan)
    for j in range(n):
        near = (np.abs(distance - distance[j]) <= window * (1.0 + 1e-9)) & (np.arange(n) != j)
        ratios = []
        for i in short:
            others = logr[near, i]
            others = others[np.isfinite(others)]
            if np.isfinite(logr[j, i]) and others.size:
                ratios.append(logr[j, i] - np.median(others))
        if ratios:
            factor[j], estimated[j], count[j] = 10.0 ** float(np.median(ratios)), True, len(ratios)
    return Shift(factor, estimated, count)
