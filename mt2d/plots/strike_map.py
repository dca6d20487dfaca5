"""Map of the sites (UTM, km) with the fitted profile, the strike and the
real induction arrows: one panel per chosen period.

On each panel: the sites (triangles), the profile line, the strike of the
period's decade as a long dashed line through the sites' centre (two
crossing lines while unresolved), every site's phase tensor strike at that
period as a short bar (resolved by its tipper; a thin cross where it has
none), and the real induction arrows in the Parkinson convention (pointing
towards conductors).  Geographic angles are turned into grid angles of the
projection for drawing.
"""
from __future__ import annotations

import math

import numpy as np
from matplotlib.figure import Figure

from mt2d.analysis.placement import Placement
from mt2d.analysis.strike import SurveyStrike, decade_label
from mt2d.analysis.tipper import parkinson_arrows
from mt2d.plots import style

ARROW_COLOUR = "#c0392b"
BAR_COLOUR = "#1f4fb4"
MATCH_DECADES = 0.1


def nearest_index(period: np.ndarray, target: float) -> int | None:
    """Index of the period nearest target within MATCH_DECADES, else None."""
    if period.size == 0:
        return None
    d = np.abs(np.log10(period) - math.log10(target))
    i = int(np.argmin(d))
    return i if d[i] <= MATCH_DECADES else None


def default_periods(survey: SurveyStrike, most: int = 4) -> list[float]:
    """Up to `most` periods in the middle of decades (10^(k + 1/2) s) that
    at least half the sites have, spread over the range."""
    ks = []
    for k in survey.decade_k:
        have = sum(nearest_index(s.period[s.valid], 10.0 ** (k + 0.5)) is not None for s in survey.sites)
        if have >= max(1, len(survey.sites) // 2):
            ks.append(k)
    if len(ks) > most:
        ks = [ks[int(round(i))] for i in np.linspace(0, len(ks) - 1, most)]
    return [float(f"{10.0 ** (k + 0.5):.2g}") for k in ks]


def _at(site, period: float, flags: np.ndarray) -> bool:
    i = nearest_index(site.period, period)
    return i is not None and bool(flags[i])


def _segment(ax, e, n, grid_az, half, **kw):
    a = math.radians(grid_az)
    de, dn = half * math.sin(a), half * math.cos(a)
    ax.plot([e - de, e + de], [n - dn, n + dn], **kw)


def _panel(ax, survey: SurveyStrike, place: Placement, period: float, scale: float, bar: float):
    e, n = place.easting / 1000.0, place.northing / 1000.0
    d = place.distance
    pe, pn = place.profile.point(np.array([d.min(), d.max()]))
    ax.plot(pe / 1000.0, pn / 1000.0, color="0.45", lw=1.2, zorder=1, label="profile")
    k = int(math.floor(math.log10(period) + 1e-9))
    group = next((g for kk, g in zip(survey.decade_k, survey.by_decade) if kk == k), None)
    half = 0.5 * max(np.ptp(e), np.ptp(n), 4 * bar)
    if group is not None and math.isfinite(group.strike):
        for angle in ([group.strike] if group.resolved else [group.strike, group.alternative]):
            _segment(ax, e.mean(), n.mean(), float(place.to_grid(angle)), half, color="0.2", lw=1.0,
                     ls=(0, (6, 4)), zorder=1)
    for j, s in enumerate(survey.sites):
        i = nearest_index(s.period, period)
        if i is None or not s.valid[i]:
            continue
        resolved = s.resolved()[i]
        if math.isfinite(resolved):
            _segment(ax, e[j], n[j], float(place.to_grid(resolved)), bar, color=BAR_COLOUR, lw=2.2, zorder=3)
        elif s.usable(survey.beta_max)[i]:
            for angle in (s.pt.strike90[i], s.pt.strike90[i] + 90.0):
                _segment(ax, e[j], n[j], float(place.to_grid(angle)), 0.6 * bar, color=BAR_COLOUR,
                         lw=0.8, zorder=3)
        if s.tipper is not None and np.isfinite(s.tipper[i]).all():
            arrow = parkinson_arrows(s.tipper[i])
            az = math.radians(float(place.to_grid(arrow.azimuth)))
            ax.annotate("", xy=(e[j] + scale * arrow.length * math.sin(az),
                                n[j] + scale * arrow.length * math.cos(az)), xytext=(e[j], n[j]),
                        arrowprops=dict(arrowstyle="-|>", color=ARROW_COLOUR, lw=1.3, shrinkA=0, shrinkB=0),
                        zorder=4)
    three_d = np.array([_at(s, period, s.three_d(survey.beta_max)) for s in survey.sites], bool)
    ax.plot(e[~three_d], n[~three_d], "^", color="black", ms=5, zorder=5)
    ax.plot(e[three_d], n[three_d], "^", color="#e67e22", mec="black", mew=0.5, ms=6, zorder=5)
    _name_sites(ax, survey, place)
    title = f"T = {period:g} s"
    if group is not None and math.isfinite(group.strike):
        title += (f"; strike {group.strike:.0f}" + ("" if group.resolved else f" or {group.alternative:.0f}")
                  + f" deg ({decade_label(k)})")
    ax.set_title(title)
    ax.set_aspect("equal", adjustable="datalim")
    ax.set_xlabel("easting (km)")
    ax.set_ylabel("northing (km)")


def _name_sites(ax, survey: SurveyStrike, place: Placement) -> None:
    """Each site's name beside it, across the profile, on alternate sides
    in the order along it (so that the names of neighbours do not overlap)."""
    across = math.radians(place.profile.azimuth - 90.0)
    rank = np.argsort(np.argsort(place.distance))
    for j, s in enumerate(survey.sites):
        side = 1.0 if rank[j] % 2 == 0 else -1.0
        dx, dy = side * math.sin(across), side * math.cos(across)
        ax.annotate(s.name, (place.easting[j] / 1000.0, place.northing[j] / 1000.0),
                    xytext=(7 * dx, 7 * dy), textcoords="offset points", fontsize=6.5, color="0.15",
                    ha="left" if dx >= 0 else "right", va="bottom" if dy >= 0 else "top",
                    rotation=0, zorder=6, gid="site-name")


def site_map_figure(survey: SurveyStrike, place: Placement, periods: list[float], title: str) -> Figure:
    e, n = place.easting / 1000.0, place.northing / 1000.0
    spacing = np.median(np.diff(np.sort(place.distance))) / 1000.0 if len(e) > 1 else 1.0
    extent = max(np.ptp(e), np.ptp(n), 1e-3)
    bar = max(0.8 * spacing, 0.02 * extent)
    lengths = np.concatenate([parkinson_arrows(s.tipper).length for s in survey.sites if s.tipper is not None]
                             + [np.array([np.nan])])
    typical = float(np.nanpercentile(lengths, 90)) if np.isfinite(lengths).any() else 0.2
    ref = style.nice_ceiling(min(max(typical, 0.05), 1.0) / 2.0)
    scale = max(1.5 * spacing, 0.05 * extent) / ref        # km per unit |Re T|
    # the reference arrow: below the sites' box, at its left
    x0, y0 = e.min(), n.min() - 0.1 * extent
    ncol = min(2, max(1, len(periods)))
    nrow = max(1, math.ceil(len(periods) / ncol))
    with style.styled():
        fig = style.new_figure(5.6 * ncol, 5.0 * nrow + 0.6)
        axes = fig.subplots(nrow, ncol, squeeze=False).ravel()
        for ax, period in zip(axes, periods):
            _panel(ax, survey, place, period, scale, bar)
            if not np.isfinite(lengths).any():
                continue           # no tipper: no arrows to scale
            ax.annotate("", xy=(x0 + scale * ref, y0), xytext=(x0, y0),
                        arrowprops=dict(arrowstyle="-|>", color=ARROW_COLOUR, lw=1.3, shrinkA=0, shrinkB=0),
                        gid="reference-arrow")
            ax.text(x0, y0 + 0.015 * extent, f"|Re T| = {ref:g}", fontsize=8, color=ARROW_COLOUR)
            # The map's limits take in the reference arrow and its label with
            # a margin (an annotation does not widen them by itself).
            ax.update_datalim([(x0, y0 - 0.05 * extent), (x0 + scale * ref, y0 + 0.06 * extent)])
            ax.autoscale_view()
        for ax in axes[len(periods):]:
            ax.set_visible(False)
        fig.suptitle(f"{title}\nreal induction arrows (red, Parkinson: towards conductors); blue bars: "
                     "phase tensor strike (cross: unresolved);\ndashed: strike of the decade; "
                     f"orange sites: |beta| > {survey.beta_max:g} deg (3D); "
                     f"UTM EPSG:{place.proj.epsg}", fontsize=8.5)
    return fig
