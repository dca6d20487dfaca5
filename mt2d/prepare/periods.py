"""A common period set and every site's data at those periods.

Both programs want one list of periods for all sites.  The set is either
given, or N periods log-spaced over the range of the usable data, each
moved to the nearest period that most sites measured (within half a step),
so that most values are the sites' own data rather than interpolations.

The datum of a site at a common period T is
  - its own value when it has T within a relative tolerance of 1e-4;
  - otherwise interpolated linearly in log-period, in log|Z| and phase (TE,
    TM) or in the real and imaginary parts (tipper), between its two
    usable data that bracket T, when those two lie within `max_gap`
    decades of each other (default 0.5 decade);
  - otherwise missing.
Relative errors (and tipper sigmas) are interpolated the same way.

A datum of the file is unusable, and left out with its reason, when it is
empty (NaN), has no variance, has a relative error above `max_error`
(TE, TM) or an error above `max_tipper_error` (tipper, absolute),
(TE, TM) has a first-quadrant phase outside 0..90 degrees (a phase a 2D
earth does not give for that mode), lies outside the ranges the programs
accept (period, apparent resistivity, tipper part: mt2d.limits), or is an
incomplete tensor that cannot be rotated into the profile frame.  The error floors are applied after
interpolation.
"""
from __future__ import annotations

from dataclasses import dataclass, field

import numpy as np

from mt2d.errors import Mt2dError
from mt2d.impedance import (CANNOT_ROTATE, MODES, TE, TM, FrameData, ModeData, TipperData,
                            apparent_resistivity, floored, phase_deg)
from mt2d.limits import PERIOD, RESISTIVITY
from mt2d.limits import TIPPER as TIPPER_RANGE

MATCH_TOLERANCE = 1.0e-4     # relative: a site's period within it is the common period
DEFAULT_MAX_GAP = 0.5        # decades between the two data an interpolation may span
DEFAULT_MAX_ERROR = 0.5      # relative error of Z above which a datum is unusable
# Tipper error above which a tipper datum is unusable: an error as large as
# a strong tipper itself, which cannot tell a 2D structure from none (the
# real surveys' tipper errors lie below 0.17 but for one in a hundred).
DEFAULT_MAX_TIPPER_ERROR = 0.2
TIPPER = "tipper"
THREE_D = "left out as 3D (--drop-3d)"   # why a datum --drop-3d made missing is missing
EXACT, INTERPOLATED = "exact", "interpolated"


@dataclass
class ModeTable:
    """One mode (or the tipper) of every site at the common periods,
    (nsite, nper) arrays; NaN where missing."""
    value: np.ndarray       # complex: Z in (mV/km)/nT (TE, TM), Ty' (tipper)
    error: np.ndarray       # relative error of Z (TE, TM) or tipper sigma, unfloored
    how: np.ndarray         # object: "exact", "interpolated" or the reason it is missing

    @property
    def present(self) -> np.ndarray:
        return np.isfinite(self.value) & np.isfinite(self.error)


@dataclass
class CommonData:
    periods: np.ndarray                 # s, ascending
    sites: list[str]
    tables: dict[str, ModeTable]        # TE, TM, TIPPER
    notes: list[str] = field(default_factory=list)

    def rho(self, mode: str) -> np.ndarray:
        return apparent_resistivity(self.tables[mode].value, self.periods[None, :])

    def phase(self, mode: str) -> np.ndarray:
        return phase_deg(self.tables[mode].value, mode)

    def mode_data(self, mode: str, floor: float) -> ModeData:
        """TE or TM with the relative error of Z raised to the floor."""
        t = self.tables[mode]
        ok = t.present
        with np.errstate(invalid="ignore"):
            return ModeData(np.where(ok, self.rho(mode), np.nan), np.where(ok, self.phase(mode), np.nan),
                            np.where(ok, floored(t.error, floor), np.nan), ok)

    def tipper_data(self, floor: float) -> TipperData:
        t = self.tables[TIPPER]
        ok = t.present
        return TipperData(np.where(ok, t.value, np.nan), np.where(ok, np.maximum(t.error, floor), np.nan), ok)

    def interpolated(self, site: int) -> dict[str, list[int]]:
        """Per mode ("te", "tm", "tipper"), the indices of the periods at which
        the site's datum is interpolated (modes without any left out)."""
        out = {}
        for mode, table in self.tables.items():
            where = np.flatnonzero(table.how[site] == INTERPOLATED)
            if where.size:
                out[mode.lower()] = [int(i) for i in where]
        return out

    def counts(self, mode: str) -> dict[str, int]:
        """How many data of the mode are kept (exact, interpolated) and why
        the others are missing."""
        out: dict[str, int] = {}
        for h in self.tables[mode].how.ravel():
            out[h] = out.get(h, 0) + 1
        return out


def _series(frame: FrameData, mode: str) -> tuple[np.ndarray, np.ndarray]:
    """Values and errors of a mode at the site's own periods (NaN for a
    site without tipper)."""
    if mode != TIPPER:
        return frame.z[mode], frame.rel[mode]
    if frame.ty is None:
        nan = np.full(frame.period.shape, np.nan)
        return nan + 1j * nan, nan
    return frame.ty, frame.ty_sigma


def screen(frame: FrameData, mode: str, max_error: float,
           max_tipper_error: float = DEFAULT_MAX_TIPPER_ERROR) -> np.ndarray:
    """Per datum of the site's own periods: "" when usable, else the reason."""
    if mode == TIPPER and frame.ty is None:
        return np.full(frame.period.shape, "no tipper in the file", dtype=object)
    v, e = _series(frame, mode)
    why = np.full(v.shape, "", dtype=object)
    with np.errstate(invalid="ignore", over="ignore"):
        if mode != TIPPER:
            ph = phase_deg(v, mode)
            why[(ph < 0.0) | (ph > 90.0)] = "phase outside 0..90 degrees"
            why[e > max_error] = f"error above {100 * max_error:g} % of |Z|"
            rho = apparent_resistivity(v, frame.period)
            why[np.isfinite(rho) & ~RESISTIVITY.holds(rho)] = (
                f"apparent resistivity outside the programs' range {RESISTIVITY.text}")
            why[v == 0] = "zero impedance"
        else:
            part = np.maximum(np.abs(v.real), np.abs(v.imag))
            why[e > max_tipper_error] = f"error above {max_tipper_error:g}"
            why[np.isfinite(part) & ~TIPPER_RANGE.holds(part)] = (
                f"tipper outside the programs' range {TIPPER_RANGE.text}")
    why[~PERIOD.holds(frame.period)] = f"period outside the programs' range {PERIOD.text}"
    why[~np.isfinite(e)] = "no variance in the file"
    why[~np.isfinite(v)] = "empty in the file"
    if mode != TIPPER and frame.z_three_d is not None:
        why[frame.z_three_d] = THREE_D
    unturned = frame.t_unturned if mode == TIPPER else frame.z_unturned
    if unturned is not None:
        why[unturned] = CANNOT_ROTATE
    return why


def error_capped(frames: list[FrameData], periods, max_error: float,
                 max_tipper_error: float = DEFAULT_MAX_TIPPER_ERROR) -> dict[str, dict[str, int]]:
    """Per mode (TE, TM, tipper) and site, how many of the file's own data
    within the range of the periods used are left out for an error above
    the cap (at the common periods they show as missing or as taken from
    the neighbouring data)."""
    lo, hi = float(np.min(periods)) * (1 - MATCH_TOLERANCE), float(np.max(periods)) * (1 + MATCH_TOLERANCE)
    out: dict[str, dict[str, int]] = {}
    for mode in (TE, TM, TIPPER):
        per_site = {}
        for f in frames:
            why = screen(f, mode, max_error, max_tipper_error)
            within = (f.period >= lo) & (f.period <= hi)
            n = int(sum(1 for w in why[within] if w.startswith("error above")))
            if n:
                per_site[f.name] = n
        out[mode] = per_site
    return out


def site_reasons(frame: FrameData, max_error: float) -> str:
    """Why a site has no usable TE or TM datum: the reasons with their
    counts over both modes, the most frequent first."""
    counts: dict[str, int] = {}
    for m in MODES:
        for why in screen(frame, m, max_error):
            if why:
                counts[why] = counts.get(why, 0) + 1
    total = 2 * frame.period.size
    return "; ".join(f"{why} ({n} of {total})"
                     for why, n in sorted(counts.items(), key=lambda kv: -kv[1]))


def usable_periods(frame: FrameData, max_error: float) -> np.ndarray:
    """The site's periods at which TE or TM is usable."""
    ok = np.zeros(frame.period.shape, bool)
    for m in MODES:
        ok |= screen(frame, m, max_error) == ""
    return frame.period[ok]


def data_range(frames: list[FrameData], max_error: float) -> tuple[float, float]:
    got = [usable_periods(f, max_error) for f in frames]
    got = [g for g in got if g.size]
    if not got:
        reasons = [site_reasons(f, max_error) for f in frames]
        hint = ("\n  (give --strike within 5 deg of the files' axes, or a quarter turn from them, "
                "to use their elements unrotated)" if any(CANNOT_ROTATE in r for r in reasons) else "")
        raise Mt2dError("no site has a usable impedance at any period" +
                        "".join(f"\n  {f.name}: {r}" for f, r in zip(frames, reasons)) + hint)
    return float(min(g.min() for g in got)), float(max(g.max() for g in got))


def choose_periods(frames: list[FrameData], n: int, max_error: float) -> np.ndarray:
    """N periods log-spaced over the usable data's range, each moved to the
    period most sites have within half a step of it."""
    lo, hi = data_range(frames, max_error)
    if n < 1:
        raise Mt2dError(f"--periods {n}: at least one period is needed")
    if n == 1 or hi <= lo * (1 + MATCH_TOLERANCE):
        targets = np.array([np.sqrt(lo * hi)])
    else:
        targets = np.logspace(np.log10(lo), np.log10(hi), n)
    half = 0.5 * (np.log10(hi / lo) / (n - 1) if n > 1 else 1.0)
    # Candidate periods and how many sites have them (usable).
    cand: list[float] = []
    count: list[int] = []
    for f in frames:
        for t in usable_periods(f, max_error):
            for i, c in enumerate(cand):
                if abs(t - c) <= MATCH_TOLERANCE * c:
                    count[i] += 1
                    break
            else:
                cand.append(float(t))
                count.append(1)
    cand_a = np.array(cand)
    count_a = np.array(count)
    chosen: list[float] = []
    for t in targets:
        dist = np.abs(np.log10(cand_a / t))
        near = dist <= half + 1e-12
        if near.any():
            best = max(np.flatnonzero(near), key=lambda i: (count_a[i], -dist[i]))
            pick = float(cand_a[best])
        else:
            pick = float(t)
        if not any(abs(pick - c) <= MATCH_TOLERANCE * c for c in chosen):
            chosen.append(pick)
    return np.array(sorted(chosen))


def check_given_periods(frames: list[FrameData], periods, max_error: float) -> np.ndarray:
    """Given periods, ascending; each must lie within the usable data's range."""
    lo, hi = data_range(frames, max_error)
    p = np.array(sorted(float(t) for t in periods))
    if p.size == 0:
        raise Mt2dError("--period-list gives no period")
    for t in p:
        if not (t > 0.0) or t < lo * (1 - MATCH_TOLERANCE) or t > hi * (1 + MATCH_TOLERANCE):
            raise Mt2dError(f"period {t:g} s lies outside the range of the data, {lo:.4g} .. {hi:.4g} s")
    for a, b in zip(p, p[1:]):
        if b <= a * (1 + MATCH_TOLERANCE):
            raise Mt2dError(f"--period-list gives the period {a:g} s twice")
    return p


def _at_periods(t_site, values, errors, why, periods, max_gap, mode):
    """One site, one mode: values and errors at the common periods and how
    each was obtained (or why it is missing)."""
    nper = len(periods)
    val = np.full(nper, np.nan + 1j * np.nan)
    err = np.full(nper, np.nan)
    how = np.empty(nper, dtype=object)
    good = why == ""
    if not good.any():
        # Nothing usable: every common period is missing for the site's reason.
        reasons = set(why)
        how[:] = reasons.pop() if len(reasons) == 1 else "no usable data at the site"
        return val, err, how
    tg, vg, eg = t_site[good], values[good], errors[good]
    lt = np.log10(tg)
    for q, t in enumerate(periods):
        exact = np.flatnonzero(np.abs(t_site - t) <= MATCH_TOLERANCE * t)
        if exact.size:
            j = exact[-1]
            if why[j] == "":
                val[q], err[q], how[q] = values[j], errors[j], EXACT
            else:
                how[q] = why[j]
            continue
        below = np.flatnonzero(tg < t)
        above = np.flatnonzero(tg > t)
        if not below.size or not above.size:
            how[q] = "outside the site's usable periods"
            continue
        a, b = below[-1], above[0]
        if lt[b] - lt[a] > max_gap:
            how[q] = f"no usable data within {max_gap:g} decade"
            continue
        w = (np.log10(t) - lt[a]) / (lt[b] - lt[a])
        if mode != TIPPER:
            # Amplitude in log, phase in the mode's first quadrant (the
            # screened data lie there, so no unwrapping is needed).
            amp = np.exp((1 - w) * np.log(abs(vg[a])) + w * np.log(abs(vg[b])))
            ph = np.radians((1 - w) * phase_deg(vg[a], mode) + w * phase_deg(vg[b], mode))
            val[q] = (1.0 if mode == TE else -1.0) * amp * np.exp(1j * ph)
        else:
            val[q] = (1 - w) * vg[a] + w * vg[b]
        err[q] = (1 - w) * eg[a] + w * eg[b]
        how[q] = INTERPOLATED
    return val, err, how


def common_data(frames: list[FrameData], periods, max_gap: float = DEFAULT_MAX_GAP,
                max_error: float = DEFAULT_MAX_ERROR,
                max_tipper_error: float = DEFAULT_MAX_TIPPER_ERROR) -> CommonData:
    periods = np.asarray(periods, float)
    tables = {}
    for mode in (TE, TM, TIPPER):
        rows = [_at_periods(f.period, *_series(f, mode), screen(f, mode, max_error, max_tipper_error), periods,
                            max_gap, mode) for f in frames]
        tables[mode] = ModeTable(np.array([r[0] for r in rows]), np.array([r[1] for r in rows]),
                                 np.array([r[2] for r in rows], dtype=object))
    return CommonData(periods, [f.name for f in frames], tables)
