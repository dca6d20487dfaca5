"""Pseudo-sections: site distance across, log period down (increasing
downwards), of the observed and computed responses and the normalised
residual, one figure per mode (TE, TM, and the tipper when there is one).
Where a site has no datum the panel is hatched grey, which no colour of
the scales is (a missing tipper is not drawn as zero)."""
from __future__ import annotations

import math

import numpy as np
from matplotlib.figure import Figure
from matplotlib.patches import Rectangle
from matplotlib.ticker import MaxNLocator

from mt2d.runs.common import RHO_COMPONENTS, SiteResponses
from mt2d.plots import style

MODES = {
    "te": (("te_rho", "TE apparent resistivity"), ("te_phase", "TE phase")),
    "tm": (("tm_rho", "TM apparent resistivity"), ("tm_phase", "TM phase")),
    "tipper": (("tip_re", "tipper real part"), ("tip_im", "tipper imaginary part")),
}
MODE_TITLES = {"te": "TE", "tm": "TM", "tipper": "tipper"}
NO_DATA_FACE, NO_DATA_HATCH = "0.78", "0.6"


def _edges(centres: np.ndarray) -> np.ndarray:
    """Cell edges half-way between sorted centres, half a spacing beyond the ends."""
    if len(centres) == 1:
        return np.array([centres[0] - 0.5, centres[0] + 0.5])
    mid = 0.5 * (centres[:-1] + centres[1:])
    return np.concatenate(([2 * centres[0] - mid[0]], mid, [2 * centres[-1] - mid[-1]]))


def grid_of(sites: list[SiteResponses], comp: str):
    """(site x in m, sorted; log10 periods; observed, computed, residual
    arrays shaped (periods, sites))."""
    order = np.argsort([s.x for s in sites])
    ss = [sites[i] for i in order]
    logp = np.unique(np.round(np.log10(np.concatenate([s.period for s in ss])), 4))
    shape = (len(logp), len(ss))
    obs, calc, res = np.full(shape, np.nan), np.full(shape, np.nan), np.full(shape, np.nan)
    for j, s in enumerate(ss):
        rows = np.searchsorted(logp, np.round(np.log10(s.period), 4))
        transform = np.log10 if comp in RHO_COMPONENTS else (lambda v: v)
        with np.errstate(divide="ignore", invalid="ignore"):
            obs[rows, j] = transform(s.observed[comp])
            calc[rows, j] = transform(s.computed[comp])
        res[rows, j] = s.residual(comp)
    return np.array([s.x for s in ss]), [s.name for s in ss], logp, obs, calc, res


def present_modes(sites: list[SiteResponses]) -> list[str]:
    return [m for m, comps in MODES.items() if any(s.has(c) for s in sites for c, _ in comps)]


def _scale(comp: str, values: np.ndarray):
    """Colour map, colour-bar label, norm keywords and colour-bar ticks
    (None: the colour bar's own) of a component."""
    if comp in RHO_COMPONENTS:
        norm, levels = style.stepped_scale(values, min_span=0.5)
        return style.RHO_CMAP, "log10 app. res. (ohm-m)", {"norm": norm}, style.bar_ticks(levels)
    if "phase" in comp:
        lo, hi = (np.percentile(values, [2, 98]) if values.size else (0.0, 90.0))
        if hi - lo < 1e-6:
            lo, hi = lo - 1, hi + 1
        return "viridis", "phase (deg)", {"vmin": lo, "vmax": hi}, None
    top = style.nice_ceiling(np.percentile(np.abs(values), 98)) if values.size else 0.5
    return "PuOr_r", "tipper", {"vmin": -top, "vmax": top}, None     # tipper parts: symmetric about zero


def pseudo_section_figure(sites: list[SiteResponses], mode: str, title: str) -> Figure:
    """Observed, computed and residual of each component of the mode; the
    computed alone when the run has no observed data (a forward run)."""
    comps = MODES[mode]
    observed = any(np.isfinite(s.observed[c]).any() for s in sites for c, _ in comps)
    with style.styled():
        if observed:   # observed, computed, their colour bar, a gap, residual, its colour bar
            fig = style.new_figure(12.0, 7.6, constrained=False)
            grid = fig.add_gridspec(len(comps), 6, width_ratios=[1, 1, 0.045, 0.22, 1, 0.045],
                                    left=0.06, right=0.945, top=0.84, bottom=0.08, wspace=0.08, hspace=0.3)
            panels, bar_col = (0, 1, 4), 2
        else:          # computed and its colour bar
            fig = style.new_figure(6.5, 7.6, constrained=False)
            grid = fig.add_gridspec(len(comps), 2, width_ratios=[1, 0.045], left=0.12, right=0.86,
                                    top=0.84, bottom=0.08, wspace=0.08, hspace=0.3)
            panels, bar_col = (0,), 1
        first = fig.add_subplot(grid[0, panels[0]])
        axes = np.array([[first if (r, c) == (0, panels[0]) else
                          fig.add_subplot(grid[r, c], sharex=first, sharey=first) for c in panels]
                         for r in range(len(comps))])
        for row, (comp, label) in enumerate(comps):
            x, names, logp, obs, calc, res = grid_of(sites, comp)
            xe, ye = _edges(x / 1000.0), _edges(logp)
            cmap, bar_label, norm_kw, ticks = _scale(comp, np.concatenate([obs[np.isfinite(obs)],
                                                                    calc[np.isfinite(calc)]]))
            shown = ((obs, "observed"), (calc, "computed")) if observed else ((calc, "computed"),)
            for col, (values, what) in enumerate(shown):
                _no_data_behind(axes[row, col])
                mesh = axes[row, col].pcolormesh(xe, ye, np.ma.masked_invalid(values), cmap=cmap, **norm_kw)
                axes[row, col].set_title(f"{label}, {what}", fontsize=9, pad=7)
            fig.colorbar(mesh, cax=fig.add_subplot(grid[row, bar_col]), label=bar_label, ticks=ticks)
            if observed:
                finite = np.abs(res[np.isfinite(res)])
                vmax = max(2.0, min(10.0, math.ceil(np.percentile(finite, 95)))) if finite.size else 3.0
                ax = axes[row, 2]
                _no_data_behind(ax)
                rmesh = ax.pcolormesh(xe, ye, np.ma.masked_invalid(res), cmap=style.RESIDUAL_CMAP,
                                      vmin=-vmax, vmax=vmax)
                ax.set_title(f"{label}, normalised residual", fontsize=9, pad=7)
                fig.colorbar(rmesh, cax=fig.add_subplot(grid[row, 5]), label="(observed - computed) / error")
            for ax in axes[row]:
                ax.plot(x / 1000.0, np.full(len(x), ye[0]), "v", color="black", ms=4, clip_on=False)
        for ax in axes[:, 0]:
            ax.set_ylabel("log10 period (s)")
        for ax in axes[:, 1:].ravel():
            ax.tick_params(labelleft=False)
        for ax in axes[:-1].ravel():
            ax.tick_params(labelbottom=False)
        for ax in axes[-1]:
            ax.set_xlabel("distance (km)")
        first.xaxis.set_major_locator(MaxNLocator(5))
        first.set_ylim(ye[-1], ye[0])          # period increases downwards
        _name_sites(axes[0], x, names)
        inverted = any(s.used[c].any() for s in sites for c, _ in comps)
        fig.suptitle(f"{title}: {MODE_TITLES[mode]} pseudo-sections, hatched grey where there is no datum"
                     + ("" if inverted or not observed else " (not inverted)"), fontsize=10, y=0.985)
    return fig


def _no_data_behind(ax) -> None:
    """A hatched grey ground under the panel's cells: it shows where there is no value."""
    ax.add_patch(Rectangle((0.0, 0.0), 1.0, 1.0, transform=ax.transAxes, facecolor=NO_DATA_FACE,
                           edgecolor=NO_DATA_HATCH, hatch="////", linewidth=0.0, zorder=0, gid="no-data"))


def _name_sites(axes, x: np.ndarray, names: list[str]) -> None:
    """Site names along the top of the first row, at their distances."""
    for ax in axes:
        top = ax.secondary_xaxis("top")
        top.set_xticks(x / 1000.0, labels=names, rotation=90, fontsize=7)
