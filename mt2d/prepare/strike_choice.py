"""The strike of a preparation measured against the data's: `--strike
auto` (take the strike the phase tensors and tippers give), the warning
when the strike used differs from the data's by more than
STRIKE_TOLERANCE, and `--drop-3d` (leave out impedances whose phase tensor
skew |beta| exceeds the limit).

The data's strike is geographic (clockwise from true north); the
preparation's strike is a grid angle of the projection: grid = geographic
+ the grid azimuth of true north.  Without a tipper the data's strike is
known up to 90 degrees; `auto` then takes of the two directions the one
nearer the perpendicular of the profile, and the comparison is made up to
90 degrees.
"""
from __future__ import annotations

import argparse
import dataclasses
import math

import numpy as np

from mt2d.analysis.circular import axial_difference, resolve
from mt2d.analysis.strike import SurveyStrike, analyse_survey, decade_label, group_strike
from mt2d.errors import Mt2dError

STRIKE_TOLERANCE = 15.0
PERPENDICULAR_TOLERANCE = 10.0   # degrees between the profile and the strike's perpendicular
MOSTLY_3D = 0.5                  # share of 3D data in a decade above which the summary warns
AUTO = "auto"


def strike_value(text: str):
    """--strike: an angle in degrees, or `auto`."""
    if text.strip().lower() == AUTO:
        return AUTO
    try:
        return float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"\"{text}\": give an angle in degrees or \"auto\"") from None


def _north_grid(p) -> float:
    lat, lon = float(np.mean([s.lat for s in p.sites])), float(np.mean([s.lon for s in p.sites]))
    return p.proj.true_north_azimuth(lat, lon)


def chosen(p) -> float:
    """The strike to use, degrees from grid north: given, the data's
    (--strike auto), or perpendicular to the profile."""
    o = p.options
    if o.strike is not None:
        return o.strike
    if not o.strike_auto:
        return p.prof.azimuth - 90.0
    line = p.data_strike.line
    if not math.isfinite(line.strike):
        raise Mt2dError(f"--strike auto: the data of {p.edi_dir} give no strike "
                        f"(no phase tensor with |beta| <= {o.beta_max:g} deg that is not 1D-like)")
    north = _north_grid(p)
    if line.resolved:
        return (line.strike + north) % 360.0
    across = (p.prof.azimuth - 90.0) % 180.0
    return resolve(line.strike + north, across)


def analyse(p, sites) -> SurveyStrike:
    return analyse_survey(sites, p.options.beta_max)


def without_3d(p, sites) -> list:
    """The sites with their 3D impedances (|beta| above the limit) made
    missing when --drop-3d is given; the count per site goes into the summary."""
    o = p.options
    if not o.drop_3d:
        return sites
    out, counts = [], []
    by_name = {s.name: s for s in p.data_strike.sites}
    for site in sites:
        a = by_name[site.name]
        order = np.argsort(site.period)
        flags = np.zeros(len(site.period), bool)
        flags[order] = a.three_d(o.beta_max)
        counts.append(f"{site.name} {int(flags.sum())}")
        if flags.any():
            z, z_var = np.array(site.z, complex), np.array(site.z_var, float)
            z[flags], z_var[flags] = np.nan, np.nan
            site = dataclasses.replace(site, z=z, z_var=z_var, three_d=flags)
        out.append(site)
    total = sum(int(c.split()[-1]) for c in counts)
    p.strike_notes.append(f"  --drop-3d: {total} impedances of the files with |beta| > {o.beta_max:g} deg "
                          "left out (per site: " + ", ".join(counts) + ")")
    return out


def decade_shares(p) -> list[tuple[str, float, int]]:
    """(decade, 3D share, data) of the kept sites' phase tensors in every
    decade of period that the periods used reach into."""
    kept = {s.name for s in p.sites}
    sites = [s for s in p.data_strike.sites if s.name in kept]
    lo, hi = float(np.min(p.periods)), float(np.max(p.periods))
    out = []
    for k in range(int(math.floor(math.log10(lo) + 1e-9)), int(math.floor(math.log10(hi) + 1e-9)) + 1):
        a, b = max(10.0 ** k, lo), min(10.0 ** (k + 1), hi)
        masks = [(s.period >= a * (1 - 1e-6)) & (s.period <= b * (1 + 1e-6)) for s in sites]
        g = group_strike(decade_label(k), sites, masks, p.options.beta_max)
        if g.n_data:
            out.append((g.label, g.share_3d, g.n_data))
    return out


def dimensionality(p) -> None:
    """Summary lines on how 3D the data used are, per decade, and the
    warnings: decades more than half 3D, a profile more than
    PERPENDICULAR_TOLERANCE off the perpendicular of the data's strike (or
    of the strike used)."""
    o = p.options
    shares = decade_shares(p)
    if shares:
        p.strike_notes.append(f"  3D share per decade of the periods used (|beta| > {o.beta_max:g} deg, the "
                              f"{len(p.sites)} sites kept): " +
                              ", ".join(f"{label} {100 * share:.0f} %" for label, share, _ in shares))
    mostly = [(label, share) for label, share, _ in shares if share > MOSTLY_3D]
    if mostly:
        where = ", ".join(f"{label} ({100 * share:.0f} %)" for label, share in mostly)
        if o.drop_3d:
            p.strike_notes.append(f"  more than half 3D: {where}; their 3D impedances are left out (--drop-3d)")
        else:
            p.warnings.append(f"the data are more than half 3D (|beta| > {o.beta_max:g} deg) in {where}: a 2D "
                              "model cannot fit them there; --drop-3d leaves out the 3D impedances, or "
                              "--period-list keeps to the periods where the data are 2D")
    line = p.data_strike.line
    north = _north_grid(p)
    checks = []
    if math.isfinite(line.strike):
        checks.append(("the data's strike", (line.strike + north) % 180.0))
    if o.strike is not None or o.strike_auto:
        checks.append(("the strike used", p.strike % 180.0))
    for what, strike in checks:
        off = abs(float(axial_difference(p.prof.azimuth, strike + 90.0, 180.0)))
        if off > PERPENDICULAR_TOLERANCE:
            p.warnings.append(f"the profile (azimuth {p.prof.azimuth:.1f} deg) is {off:.0f} deg off the "
                              f"perpendicular of {what} ({strike:.1f} deg from grid north; more than "
                              f"{PERPENDICULAR_TOLERANCE:g}): it crosses the structure obliquely, widths "
                              f"along it are {100 / math.cos(math.radians(off)) - 100:.0f} % larger than "
                              "across the strike; --azimuth or a line of sites across the strike avoids it")


def report(p) -> None:
    """Summary lines on the data's strike, and the warning when the strike
    used differs from it by more than STRIKE_TOLERANCE."""
    o = p.options
    line = p.data_strike.line
    share = f"{100 * line.share_3d:.0f} %" if math.isfinite(line.share_3d) else "-"
    if not math.isfinite(line.strike):
        p.strike_notes.insert(0, f"  data: no strike (no 2D phase tensor); 3D share {share} "
                                 f"(|beta| > {o.beta_max:g} deg)")
        return
    north = _north_grid(p)
    how = ("resolved by the tipper" if line.resolved else
           f"unresolved without tipper: or {line.alternative:.1f}")
    p.strike_notes.insert(0, f"  data: strike {line.strike:.1f} deg from geographic north ({how}; "
                             f"{(line.strike + north) % 180.0:.1f} from grid north), spread "
                             f"{line.impedance.spread:.1f} deg over {line.impedance.count} phase tensors; "
                             f"3D share {share} (|beta| > {o.beta_max:g} deg)")
    if o.strike_auto:
        p.strike_notes.insert(1, "  --strike auto: the data's strike is used" +
                              ("" if line.resolved else ", of its two directions the one nearer "
                               "the perpendicular of the profile"))
    used = (p.strike - north) % 180.0
    period = 180.0 if line.resolved else 90.0
    diff = abs(float(axial_difference(used, line.strike, period)))
    if diff > STRIKE_TOLERANCE:
        data = f"{line.strike:.1f}" + ("" if line.resolved else f" or {line.alternative:.1f}")
        p.warnings.append(f"the strike used ({used:.1f} deg from geographic north) differs from the "
                          f"data's ({data}) by {diff:.0f} deg (more than {STRIKE_TOLERANCE:g})")
