"""The fit bands of ensembles: at each site the unperturbed observed data
with their error bars and, for every ensemble of the profile, the band
from the 16th to the 84th percentile of its members' responses with their
median as a line, in kf2d's exp(+iwt) convention; the pages of
mt2d compare's fits."""
from __future__ import annotations

import math

import numpy as np
from matplotlib.figure import Figure
from matplotlib.lines import Line2D
from matplotlib.patches import Patch

from mt2d.plots.comparison import observed, page_count, site_axes, site_page
from mt2d.plots import style
from mt2d.plots.datafit import TIPPER_PARTS, convention_words
from mt2d.plots.site_rms import RUN_COLOURS
from mt2d.runs.convention import SHOWN

BAND_ALPHA = 0.3


def _limits(items):
    rho, per = [], []
    for _, bands in items:
        for b in bands:
            per.append(b.period)
            for c in ("te_rho", "tm_rho"):
                rho += [b.observed[c], b.low[c], b.high[c]]
    rho = np.concatenate(rho)
    rho = rho[np.isfinite(rho) & (rho > 0)]
    per = np.concatenate(per)
    lo, hi = (math.floor(np.log10(rho.min()) * 2) / 2, math.ceil(np.log10(rho.max()) * 2) / 2) if rho.size \
        else (0.0, 3.0)
    if hi == lo:
        lo, hi = lo - 0.5, hi + 0.5
    return (10 ** lo, 10 ** hi), (per.min() / 1.6, per.max() * 1.6)


def _tipper(items) -> float:
    """Half the range of the tipper panels when the ensembles invert the
    tipper (else 0): the largest observed value with its error, or edge of
    a band."""
    bands = [b for _, bs in items for b in bs]
    if not any(np.asarray(b.used[c]).any() for b in bands for c in TIPPER_PARTS):
        return 0.0
    top = max(np.nanmax(np.concatenate([np.abs(b.observed[c]) + np.nan_to_num(b.error[c]), np.abs(b.low[c]),
                                        np.abs(b.high[c]), [0.0]]))
              for b in bands for c in TIPPER_PARTS)
    return style.nice_ceiling(1.1 * top) if top > 0 else 0.5


def fit_band_pages(items: list[tuple[str, list]], title: str) -> list[Figure]:
    """items: [(label, [SiteBand])] of the ensembles of one profile (the
    observed data are the first's)."""
    rho_lim, period_lim = _limits(items)
    tipper = _tipper(items)
    first = {b.name: b for b in items[0][1]}
    order = sorted(first, key=lambda n: first[n].x)

    def draw(fig, cell, name):
        axes, columns = site_axes(fig, cell, name, rho_lim, period_lim, tipper)
        for k, (label, bands) in enumerate(items):
            band = next((b for b in bands if b.name == name), None)
            if band is None:
                continue
            colour = RUN_COLOURS[k % len(RUN_COLOURS)]
            for j, (_, comps) in enumerate(columns):
                for i, comp in enumerate(comps):
                    ok = np.isfinite(band.low[comp]) & np.isfinite(band.high[comp])
                    axes[i, j].fill_between(band.period[ok], band.low[comp][ok], band.high[comp][ok],
                                            color=colour, alpha=BAND_ALPHA, lw=0, gid=f"band-{k}")
                    axes[i, j].plot(band.period[ok], band.median[comp][ok], color=colour, lw=1.1,
                                    gid=f"median-{k}")
        for j, (_, comps) in enumerate(columns):
            for i, comp in enumerate(comps):
                if np.isfinite(first[name].observed[comp]).any():
                    observed(axes[i, j], first[name], comp)

    handles = [Line2D([], [], color="0.2", marker="o", lw=0, ms=3, label="observed (unperturbed)")]
    handles += [Patch(facecolor=RUN_COLOURS[k % len(RUN_COLOURS)], alpha=BAND_ALPHA + 0.2,
                      label=f"{label}: 16-84 %, median") for k, (label, _) in enumerate(items)]
    turned = "phases and tipper" if tipper else "phases"
    pages = page_count(order)
    return [site_page(order, page, draw, handles, tipper, f"{title}: the members' responses, page {page + 1} of "
                      f"{pages} ({turned} in {convention_words(SHOWN)})") for page in range(pages)]
