"""Apparent resistivity curves of every prepared site before (dashed) and
after (solid) the static-shift correction, one small panel per site."""
from __future__ import annotations

import math

import numpy as np
from matplotlib.figure import Figure

from mt2d.plots import style


def shift_figure(names, periods, before: dict, after: dict, factors: dict, title: str) -> Figure:
    """before/after: mode -> (nsite, nper) apparent resistivity; factors: mode -> (nsite,)."""
    n = len(names)
    ncol = min(6, n)
    nrow = math.ceil(n / ncol)
    finite = np.concatenate([v[np.isfinite(v)] for d in (before, after) for v in d.values()])
    lo, hi = (finite.min(), finite.max()) if finite.size else (1.0, 10.0)
    with style.styled():
        fig = style.new_figure(2.2 * ncol, 1.9 * nrow + 0.7)
        axes = fig.subplots(nrow, ncol, squeeze=False, sharex=True, sharey=True)
        for j, ax in enumerate(axes.ravel()):
            if j >= n:
                ax.set_visible(False)
                continue
            parts = []
            for mode, key in (("TE", "te"), ("TM", "tm")):
                colour = style.MODE_COLOUR[key]
                ax.loglog(periods, before[mode][j], ls="--", lw=0.9, color=colour, alpha=0.7)
                ax.loglog(periods, after[mode][j], ls="-", lw=1.3, marker=".", ms=3, color=colour,
                          label=mode)
                parts.append(f"{mode} /{factors[mode][j]:.2f}")
            ax.set_ylim(lo / 1.5, hi * 1.5)
            ax.set_title(f"{names[j]}: " + ", ".join(parts), fontsize=7)
            ax.tick_params(labelsize=6)
        axes[0, 0].legend(fontsize=6, loc="best")
        fig.supxlabel("period (s)", fontsize=8)
        fig.supylabel("apparent resistivity (ohm-m)", fontsize=8)
        fig.suptitle(f"{title}: dashed as measured, solid divided by the factor "
                     "(TE blue, TM red)", fontsize=9)
    return fig
