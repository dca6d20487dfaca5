"""Phase-tensor ellipse pseudo-section: site distance along the profile
across, log period down.  Each ellipse is drawn as on a map (north up,
east right): its major axis along the phase tensor's major axis, its
axes in the ratio phi_min / phi_max, filled by the skew angle beta on a
diverging scale (or by phi_min)."""
from __future__ import annotations

import math

import numpy as np
from matplotlib.collections import EllipseCollection
from matplotlib.colors import Normalize
from matplotlib.figure import Figure

from mt2d.analysis.placement import Placement
from mt2d.analysis.strike import SurveyStrike
from mt2d.plots import style

PER_DECADE = 4


def ellipse_rows(survey: SurveyStrike):
    """(site index, period index) pairs: per site the periods nearest to
    PER_DECADE log-spaced targets per decade (within half a step)."""
    out = []
    step = 1.0 / PER_DECADE
    for j, s in enumerate(survey.sites):
        logp = np.log10(s.period)
        ok = s.valid
        if not ok.any():
            continue
        targets = np.arange(math.floor(logp[ok].min()), math.ceil(logp[ok].max()) + step / 2, step)
        chosen = set()
        for t in targets:
            d = np.where(ok, np.abs(logp - t), np.inf)
            i = int(np.argmin(d))
            if d[i] <= step / 2:
                chosen.add(i)
        out += [(j, i) for i in sorted(chosen)]
    return out


def pt_section_figure(survey: SurveyStrike, place: Placement, colour: str, title: str) -> Figure:
    """colour: "beta" (diverging, symmetric about 0) or "phi_min" (degrees)."""
    rows = ellipse_rows(survey)
    x = np.array([place.distance[j] / 1000.0 for j, _ in rows])
    y = np.array([math.log10(survey.sites[j].period[i]) for j, i in rows])
    pt = [survey.sites[j].pt for j, _ in rows]
    idx = [i for _, i in rows]
    big = np.array([p.phi_max[i] for p, i in zip(pt, idx)])
    small = np.array([p.phi_min[i] for p, i in zip(pt, idx)])
    azimuth = np.array([p.azimuth[i] for p, i in zip(pt, idx)])
    if colour == "beta":
        values = np.array([p.beta[i] for p, i in zip(pt, idx)])
        top = max(2.0 * survey.beta_max, 6.0)
        cmap, norm, label = "RdBu_r", Normalize(-top, top), "skew angle beta (deg)"
    else:
        values = small
        cmap, norm, label = "turbo", Normalize(0.0, 90.0), "phi_min (deg)"
    with style.styled():
        fig = style.new_figure(11.0, 6.5)
        ax = fig.add_subplot()
        xr = (x.min(), x.max()) if x.size else (0.0, 1.0)
        pad = 0.04 * max(xr[1] - xr[0], 1.0)
        ax.set_xlim(xr[0] - pad, xr[1] + pad)
        ax.set_ylim((y.max() + 0.3, y.min() - 0.3) if y.size else (1, -1))
        fig.canvas.draw()      # settles the layout, so that the axes' size in points is known
        bbox = ax.get_window_extent()
        pts_x = bbox.width * 72.0 / fig.dpi / max(1.0, (xr[1] - xr[0] + 2 * pad))
        pts_y = bbox.height * 72.0 / fig.dpi / max(1e-6, abs(ax.get_ylim()[0] - ax.get_ylim()[1]))
        gaps = np.diff(np.unique(np.round(x, 6)))
        col = float(np.median(gaps)) if gaps.size else 1.0
        size = 0.9 * min(col * pts_x, pts_y / PER_DECADE)
        with np.errstate(invalid="ignore", divide="ignore"):
            ratio = np.clip(np.where(big > 0, np.maximum(small, 0.0) / big, 0.0), 0.05, 1.0)
        coll = EllipseCollection(np.full(len(x), size), size * ratio, 90.0 - azimuth, units="points",
                                 offsets=np.column_stack([x, y]), offset_transform=ax.transData,
                                 cmap=cmap, norm=norm, edgecolors="0.25", linewidths=0.4)
        coll.set_array(values)
        ax.add_collection(coll)
        fig.colorbar(coll, ax=ax, label=label, shrink=0.8)
        for j, s in enumerate(survey.sites):
            ax.annotate(s.name, (place.distance[j] / 1000.0, 1.0), xycoords=("data", "axes fraction"),
                        xytext=(0, 2), textcoords="offset points", ha="center", va="bottom", rotation=90,
                        fontsize=6)
        ax.set_xlabel(f"distance along the profile (km), azimuth {place.profile_geographic:.0f} deg")
        ax.set_ylabel("log10 period (s)")
        ax.set_title(f"{title}\nphase tensor ellipses as on a map (north up, east right), filled by "
                     f"{'beta' if colour == 'beta' else 'phi_min'}", pad=34)
    return fig
