"""The sections of ensembles on one page: a column per ensemble (vqn2di's
and kf2d's side by side), rows of the median, the spread and the features
the data demand, on the common grid under the sites (depth below them).

One colour scale per row for every column, one extent.  Cells that fewer
than half of the members resolve are faded towards white, as every
section fades what the data do not resolve, and the dashed line is the
depth the ensemble's data reach in each column.  In the row of the
features, a cell whose median departs from the background (the median of
its depth's medians) by more than twice its spread has the median's
colour and a black outline; the others are grey.
"""
from __future__ import annotations

import textwrap

import matplotlib
import matplotlib.colors as mcolors
import numpy as np
from matplotlib.figure import Figure

from mt2d.ensemble.stats import DEMAND_FACTOR, RESOLVED_SHARE, CellStats
from mt2d.plots import style
from mt2d.plots.model import FADE, FADED_CMAP, PANEL_WIDTH, Extent, colour_bar, frame, panel_shape
from mt2d.runs.resolution import NO_SENSITIVITY, Mask

SPREAD_CMAP = mcolors.ListedColormap(matplotlib.colormaps["magma_r"](np.linspace(0.0, 0.85, 256)),
                                     name="mt2d_spread")
FADED_SPREAD_CMAP = mcolors.ListedColormap(1.0 - (1.0 - FADE) * (1.0 - SPREAD_CMAP(np.linspace(0, 1, 256))[:, :3]),
                                           name="mt2d_spread_faded")
CALM = mcolors.ListedColormap(["0.86"])        # cells that do not depart from the background
SPREAD_LABEL = "spread (decades)"
ROWS = ("median", "spread", "demanded")


def median_scale(stats: list[CellStats]):
    values = np.concatenate([s.median[np.isfinite(s.median)].ravel() for s in stats])
    return style.stepped_scale(values)


def spread_scale(stats: list[CellStats]):
    """0 to the 98th percentile of the spreads, in round steps."""
    values = np.concatenate([s.spread[np.isfinite(s.spread)].ravel() for s in stats])
    top = style.nice_ceiling(float(np.percentile(values, 98))) if values.size else 1.0
    step = style.nice_step(top, 10)
    levels = np.round(np.arange(0.0, top + step / 2, step), 6)
    return mcolors.BoundaryNorm(levels, SPREAD_CMAP.N), levels


def _layers(ax, stats: CellStats, values: np.ndarray, cmap, faded_cmap, norm, gid: str):
    """values coloured where resolved, faded where not; returns the mappable."""
    xe, ze = stats.grid.x_edges / 1000.0, stats.grid.z_edges / 1000.0
    resolved = stats.resolved
    shown = np.ma.masked_where(~resolved | ~np.isfinite(values), values)
    mappable = ax.pcolormesh(xe, ze, shown, cmap=cmap, norm=norm, gid=gid, antialiased=False)
    weak = ~resolved & np.isfinite(values)
    if weak.any():
        ax.pcolormesh(xe, ze, np.ma.masked_where(~weak, values), cmap=faded_cmap, norm=norm,
                      gid="resolution-mask", antialiased=False)
    return mappable


def _depth_line(ax, stats: CellStats) -> None:
    if stats.resolved_share is None:
        return
    doi = stats.investigation_depth() / 1000.0
    ax.stairs(np.nan_to_num(doi, nan=0.0), stats.grid.x_edges / 1000.0, baseline=None, color="black",
              lw=1.0, ls=(0, (4, 2)), gid="depth-of-investigation", zorder=3)


def _sites(ax, sites, names: bool) -> None:
    trans = ax.get_xaxis_transform()
    for s in sites:
        ax.plot([s.x / 1000.0], [0.0], marker="v", color="black", ms=5, clip_on=False, zorder=5,
                mec="white", mew=0.5)
        if names:
            ax.annotate(s.name, xy=(s.x / 1000.0, 1.0), xycoords=trans, xytext=(0, 7),
                        textcoords="offset points", rotation=90, ha="center", va="bottom", fontsize=7,
                        gid="site-label")


def draw_median(ax, stats: CellStats, norm):
    return _layers(ax, stats, stats.median, style.RHO_CMAP, FADED_CMAP, norm, "median")


def draw_spread(ax, stats: CellStats, norm):
    return _layers(ax, stats, stats.spread, SPREAD_CMAP, FADED_SPREAD_CMAP, norm, "spread")


def draw_demanded(ax, stats: CellStats, norm):
    departs = stats.departs
    median = stats.median
    calm = np.isfinite(median) & ~departs
    xe, ze = stats.grid.x_edges / 1000.0, stats.grid.z_edges / 1000.0
    ax.pcolormesh(xe, ze, np.ma.masked_where(~calm, np.zeros(median.shape)), cmap=CALM, gid="calm",
                  antialiased=False)
    mappable = _layers(ax, stats, np.where(departs, median, np.nan), style.RHO_CMAP, FADED_CMAP, norm, "demanded")
    if stats.demanded.any():
        ax.contour(stats.grid.x / 1000.0, stats.grid.z / 1000.0, stats.demanded.astype(float), levels=[0.5],
                   colors="black", linewidths=0.8)
    return mappable


def ensemble_page(items: list[tuple[str, CellStats, str]], sites, title: str, mask: Mask = Mask()) -> Figure:
    """items: [(label, stats, note)] of ensembles on one grid (one profile);
    note: a line about the members under the column's title."""
    stats = [s for _, s, _ in items]
    grid = stats[0].grid
    extent = Extent(grid.x_edges[0], grid.x_edges[-1], grid.z_edges[-1])
    equal, exaggeration, plot_h = panel_shape(extent)
    ncol = len(items)
    width = 7.0 if ncol == 1 else 5.5
    scales = {"median": median_scale(stats), "spread": spread_scale(stats)}
    scales["demanded"] = scales["median"]
    draw = {"median": draw_median, "spread": draw_spread, "demanded": draw_demanded}
    panel_h = plot_h * (width - 1.0) / (PANEL_WIDTH - 2.2)
    with style.styled():
        fig = style.new_figure(width * ncol + 1.4, 3 * (panel_h + 1.1) + 1.6)
        axes = fig.subplots(3, ncol, squeeze=False)
        notes = []
        for j, (label, s, note) in enumerate(items):
            for i, row in enumerate(ROWS):
                ax = axes[i, j]
                mappable = draw[row](ax, s, scales[row][0])
                _depth_line(ax, s)
                notes = frame(ax, extent, equal, exaggeration)
                ax.set_ylabel("depth below the sites (km)" if j == 0 else "")
                ax.set_xlabel("distance (km)" if i == 2 else "")
                _sites(ax, sites, names=(i == 0))
                if j == ncol - 1:
                    bar = colour_bar(fig, ax, mappable, scales[row][1],
                                     label=SPREAD_LABEL if row == "spread" else style.RHO_LABEL)
                    bar.ax.tick_params(labelsize=7)
            axes[0, j].set_title(f"{label}\nmedian; {note}", loc="left", fontsize=8.5, pad=48)
            axes[1, j].set_title("spread: half the 16-84 % range of the members", loc="left", fontsize=8.5)
            share = 100.0 * s.demanded.sum() / max(int((s.resolved & np.isfinite(s.median)).sum()), 1)
            axes[2, j].set_title(f"features the data demand: |median - background| > {DEMAND_FACTOR:g} x "
                                 f"spread ({share:.0f} % of the resolved cells)", loc="left", fontsize=8.5)
        masked = any(s.resolved_share is not None for s in stats)
        bottom = grid.z_edges[-1]
        deep = all(np.all(np.nan_to_num(s.investigation_depth()) >= bottom) for s in stats if s.resolved_share
                   is not None)
        dashed = (f"the data reach below {bottom / 1000:.3g} km in every column" if deep
                  else "dashed: the depth the data reach (the deepest cell half the members resolve)")
        lines = [f"faded: fewer than {100 * RESOLVED_SHARE:.0f} % of the members resolve the cell (each member's "
                 f"{mask.caption().split(';')[0].removeprefix('faded: ')}); {dashed}"
                 if masked else NO_SENSITIVITY,
                 "grey: no departure from the background (per depth, the median of the medians across the "
                 "profile) by more than twice the spread; outlined: features the data demand (resolved)"]
        chars = int(fig.get_figwidth() * 15)
        fig.supxlabel("\n".join(textwrap.fill(line, chars) for line in lines + notes), fontsize=7.5,
                      gid="caption")
        fig.suptitle(title, fontsize=10)
    return fig
