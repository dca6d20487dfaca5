"""The strike of each site and period, of each period decade and of the
whole line, with the share of three-dimensional data.

Per site and period: the phase tensor (its major axis gives the strike up
to 90 degrees), Swift's strike and skew and Bahr's skew beside it, and the
tipper's strike (no ambiguity) where the site has a tipper.

A datum counts as three-dimensional when |beta| exceeds `beta_max`.  The
impedance strike of a group of data (a decade, the line) is the axial mean
(period 90) of the phase-tensor strikes of its data that are neither 3D
nor 1D-like (ellipticity below MIN_ELLIPTICITY: the axes are then
undefined).  The tipper strike of the group is the axial mean (period 180)
of its tippers of |T| >= MIN_TIPPER, weighted by |T|.  Of the impedance strike and the same
plus 90 degrees, the group's strike is the one nearer the tipper's; without
a tipper it stays unresolved (either of the two).  "strike" is the TE
direction: the direction along which the structure does not change.
"""
from __future__ import annotations

import math
from dataclasses import dataclass, field

import numpy as np

from mt2d.analysis import phase_tensor, swift_bahr, tipper as tipper_mod
from mt2d.analysis.circular import AxialMean, axial_difference, axial_mean, resolve

DEFAULT_BETA_MAX = 3.0
MIN_ELLIPTICITY = 0.05


@dataclass
class SiteStrike:
    """One site's measures at its own periods (ascending); angles in degrees
    clockwise from north."""

    name: str
    lat: float
    lon: float
    period: np.ndarray
    pt: phase_tensor.PhaseTensor
    swift: np.ndarray
    swift_skew: np.ndarray
    bahr: np.ndarray
    tipper: np.ndarray | None            # (nper, 2) complex, or None
    tipper_strike: np.ndarray            # NaN where no usable tipper
    tipper_size: np.ndarray

    @property
    def valid(self) -> np.ndarray:
        return np.isfinite(self.pt.beta)

    def three_d(self, beta_max: float) -> np.ndarray:
        return self.valid & (np.abs(self.pt.beta) > beta_max)

    def usable(self, beta_max: float) -> np.ndarray:
        """Data whose phase tensor strike enters the statistics."""
        with np.errstate(invalid="ignore"):
            return self.valid & ~self.three_d(beta_max) & (self.pt.ellipticity >= MIN_ELLIPTICITY)

    def resolved(self) -> np.ndarray:
        """The phase tensor strike made unambiguous by the site's own tipper
        at the same period (NaN where it has none)."""
        out = np.full(len(self.period), np.nan)
        for i, (s, t) in enumerate(zip(self.pt.strike90, self.tipper_strike)):
            if math.isfinite(s) and math.isfinite(t):
                out[i] = resolve(s, t)
        return out


def analyse_site(site) -> SiteStrike:
    order = np.argsort(site.period)
    z = np.asarray(site.z)[order]
    t = None if site.tipper is None else np.asarray(site.tipper)[order]
    if t is not None and not np.isfinite(t).any():
        t = None
    n = len(order)
    if t is None:
        t_strike, t_size = np.full(n, np.nan), np.full(n, np.nan)
    else:
        t_strike, t_size = tipper_mod.tipper_strike(t)
    return SiteStrike(site.name, float(site.lat), float(site.lon), np.asarray(site.period)[order],
                      phase_tensor.analyse(z), swift_bahr.swift_strike(z), swift_bahr.swift_skew(z),
                      swift_bahr.bahr_skew(z), t, t_strike, t_size)


@dataclass
class GroupStrike:
    """The strike of a group of data (one decade, or the whole line)."""

    label: str
    impedance: AxialMean          # phase tensor strike, period 90
    tipper: AxialMean             # period 180
    swift: AxialMean              # period 90
    n_data: int                   # data with a phase tensor
    n_3d: int
    strike: float                 # TE direction 0..180: resolved, else the impedance mean
    resolved: bool
    tipper_misfit: float = math.nan   # |strike - tipper strike|, degrees

    @property
    def share_3d(self) -> float:
        return self.n_3d / self.n_data if self.n_data else math.nan

    @property
    def alternative(self) -> float:
        return (self.strike + 90.0) % 180.0


def group_strike(label: str, sites: list[SiteStrike], masks: list[np.ndarray], beta_max: float) -> GroupStrike:
    """The strike of the data of `sites` selected by `masks` (one per site)."""
    pt, tip, tip_w, sw = [], [], [], []
    n_data = n_3d = 0
    for s, m in zip(sites, masks):
        pt.append(s.pt.strike90[m & s.usable(beta_max)])
        sw.append(s.swift[m & s.usable(beta_max)])
        tip.append(s.tipper_strike[m])
        tip_w.append(s.tipper_size[m])
        n_data += int(np.sum(m & s.valid))
        n_3d += int(np.sum(m & s.three_d(beta_max)))
    imp = axial_mean(np.concatenate(pt) if pt else [], 90.0)
    tmean = axial_mean(np.concatenate(tip) if tip else [], 180.0, np.concatenate(tip_w) if tip_w else [])
    sw_mean = axial_mean(np.concatenate(sw) if sw else [], 90.0)
    if math.isfinite(imp.mean) and math.isfinite(tmean.mean):
        strike = resolve(imp.mean, tmean.mean)
        misfit = float(abs(axial_difference(strike, tmean.mean)))
        return GroupStrike(label, imp, tmean, sw_mean, n_data, n_3d, strike, True, misfit)
    return GroupStrike(label, imp, tmean, sw_mean, n_data, n_3d, imp.mean, False)


def decades(sites: list[SiteStrike]) -> list[int]:
    """The integer k of every decade 10^k .. 10^(k+1) s holding a datum."""
    ks = set()
    for s in sites:
        ks.update(int(k) for k in np.floor(np.log10(s.period[s.valid]) + 1e-9))
    return sorted(ks)


def decade_label(k: int) -> str:
    return f"{10.0 ** k:g}..{10.0 ** (k + 1):g} s"


@dataclass
class SurveyStrike:
    sites: list[SiteStrike]
    beta_max: float
    line: GroupStrike
    by_decade: list[GroupStrike] = field(default_factory=list)
    decade_k: list[int] = field(default_factory=list)


def analyse_survey(sites, beta_max: float = DEFAULT_BETA_MAX) -> SurveyStrike:
    """Every site's measures and the strike of the line and of each decade."""
    per_site = [analyse_site(s) for s in sites]
    line = group_strike("all periods", per_site, [np.ones(len(s.period), bool) for s in per_site], beta_max)
    out = SurveyStrike(per_site, beta_max, line)
    for k in decades(per_site):
        masks = [np.floor(np.log10(s.period) + 1e-9) == k for s in per_site]
        out.by_decade.append(group_strike(decade_label(k), per_site, masks, beta_max))
        out.decade_k.append(k)
    return out
