"""The pictures of `mt2d compare`: the runs' sections on one colour scale
and one extent, the log10 ratio of each section to the first where both
have ground, and the computed responses of every run at each site over
the observed data, in one phase convention."""
from __future__ import annotations

import math
from dataclasses import dataclass, field

import matplotlib.colors as mcolors
import numpy as np
from matplotlib.figure import Figure
from matplotlib.lines import Line2D
from matplotlib.ticker import LogLocator

from mt2d.runs.convention import SHOWN
from mt2d.runs.grids import Grid, sample
from mt2d.plots import style
from mt2d.plots.model import (Extent, caption, colour_bar, draw_section, frame, panel_shape,
                              shown_values, warn)
from mt2d.plots.site_rms import RUN_COLOURS
from mt2d.plots.datafit import TIPPER_PARTS, convention_words, tipper_limit
from mt2d.runs.common import GROUND, RHO_COMPONENTS, Section, SiteResponses
from mt2d.runs.resolution import Mask

RATIO_CMAP = "RdBu_r"
WHITE = mcolors.ListedColormap(["white"])
SITES_PER_PAGE = (2, 2)


@dataclass
class Compared:
    label: str
    section: Section
    responses: list[SiteResponses]      # in the SHOWN convention
    warnings: list[str] = field(default_factory=list)   # how the run ended (mt2d.runs.health)


def common_scale(runs: list[Compared], extent: Extent):
    """One stepped colour scale over the ground all runs show."""
    values = np.concatenate([shown_values(r.section, extent.depth / 1000.0, extent) for r in runs])
    return style.stepped_scale(values)


def sections_figure(runs: list[Compared], extent: Extent, mask: Mask | None = Mask()) -> Figure:
    equal, exaggeration, plot_h = panel_shape(extent)
    norm, levels = common_scale(runs, extent)
    with style.styled():
        fig = style.new_figure(10.0, len(runs) * (plot_h + 1.6) + 0.6)
        axes = np.atleast_1d(fig.subplots(len(runs), 1))
        for ax, r in zip(axes, runs):
            mappable, notes = draw_section(ax, r.section, extent, norm, mask, equal, exaggeration)
            colour_bar(fig, ax, mappable, levels)
            ax.set_title(f"{r.label}: {r.section.title}", loc="left", fontsize=9, pad=50)
            caption(ax, notes)
            warn(ax, r.warnings)
        fig.suptitle("sections on one colour scale and one extent", fontsize=10)
    return fig


def ratio_values(first: Section, other: Section, grid: Grid,
                 mask: Mask | None = Mask()) -> tuple[np.ndarray, np.ndarray]:
    """log10 (rho of other / rho of first) on the grid, NaN where either has
    no ground; and where the mask fades either section."""
    a = sample(first, np.where(first.material == GROUND, first.log10_rho, np.nan), grid)
    b = sample(other, np.where(other.material == GROUND, other.log10_rho, np.nan), grid)
    weak = np.zeros(a.shape, dtype=bool)
    if mask is not None:
        for s in (first, other):
            if mask.applies(s):
                weak |= sample(s, mask.unresolved(s).astype(float), grid) > 0.5
    return b - a, weak & np.isfinite(b - a)


def ratio_limit(diffs: list[np.ndarray]) -> float:
    finite = np.concatenate([np.abs(d[np.isfinite(d)]) for d in diffs])
    return max(0.5, style.nice_ceiling(float(np.percentile(finite, 98)))) if finite.size else 1.0


def ratio_figure(runs: list[Compared], extent: Extent, grid: Grid, mask: Mask | None = Mask()) -> Figure:
    """One panel per run after the first: log10 of its resistivity over
    the first run's, red where it is the more resistive."""
    equal, exaggeration, plot_h = panel_shape(extent)
    pairs = [(r, *ratio_values(runs[0].section, r.section, grid, mask)) for r in runs[1:]]
    top = ratio_limit([d for _, d, _ in pairs])
    with style.styled():
        fig = style.new_figure(10.0, len(pairs) * (plot_h + 1.4) + 0.6)
        axes = np.atleast_1d(fig.subplots(len(pairs), 1))
        for ax, (r, diff, weak) in zip(axes, pairs):
            mesh = ax.pcolormesh(grid.x_edges / 1000.0, grid.z_edges / 1000.0, np.ma.masked_invalid(diff),
                                 cmap=RATIO_CMAP, vmin=-top, vmax=top, gid="log10-ratio")
            notes = ["grey: no ground in one of the sections"]
            if weak.any():
                ax.pcolormesh(grid.x_edges / 1000.0, grid.z_edges / 1000.0, np.ma.masked_where(~weak, weak),
                              cmap=WHITE, alpha=0.75, gid="sensitivity-mask")
                notes.append("faded: not resolved in either run (the sections' mask)")
            ax.set_facecolor("0.85")
            notes += frame(ax, extent, equal, exaggeration)
            ax.set_ylabel("depth below the sites (km)")
            sx = [s.x / 1000.0 for s in runs[0].section.sites]
            ax.plot(sx, np.zeros(len(sx)), "v", color="black", ms=6, clip_on=False, zorder=5)
            bar = colour_bar(fig, ax, mesh, np.linspace(-top, top, 5), label=f"log10 ({r.label} / {runs[0].label})")
            bar.ax.tick_params(labelsize=7)
            ax.set_title(f"log10 resistivity of {r.label} over {runs[0].label} (red: {r.label} more resistive)",
                         loc="left", fontsize=9)
            caption(ax, notes)
        fig.suptitle("where the runs' sections differ", fontsize=10)
    return fig


def _sites_in_order(runs: list[Compared]) -> list[str]:
    where: dict[str, float] = {}
    for r in runs:
        for s in r.responses:
            where.setdefault(s.name, s.x)
    return sorted(where, key=where.get)


def _limits(runs: list[Compared]):
    rho, per = [], []
    for r in runs:
        for s in r.responses:
            per.append(s.period)
            for c in ("te_rho", "tm_rho"):
                rho += [s.observed[c], s.computed[c]]
    rho = np.concatenate(rho) if rho else np.array([1.0, 1000.0])
    rho = rho[np.isfinite(rho) & (rho > 0)]
    per = np.concatenate(per) if per else np.array([0.1, 100.0])
    lo, hi = (np.log10(rho.min()), np.log10(rho.max())) if rho.size else (0.0, 3.0)
    lo, hi = math.floor(lo * 2) / 2, math.ceil(hi * 2) / 2
    if hi == lo:          # one value on a half decade: half a decade either side
        lo, hi = lo - 0.5, hi + 0.5
    return (10 ** lo, 10 ** hi), (per.min() / 1.6, per.max() * 1.6)


def observed(ax, site: SiteResponses, comp: str) -> None:
    """The observed values of a component with their error bars."""
    v, e = site.observed[comp], site.error[comp]
    ok = np.isfinite(v)
    if comp in RHO_COMPONENTS:
        f = 10.0 ** np.clip(np.nan_to_num(e), 0.0, 6.0)
        err = [v[ok] - v[ok] / f[ok], v[ok] * f[ok] - v[ok]]
    else:
        err = np.nan_to_num(e[ok])
    ax.errorbar(site.period[ok], v[ok], yerr=err, fmt="o", color="0.2", ms=3,
                elinewidth=0.7, capsize=1.2, lw=0, gid="observed")


def site_axes(fig, cell, name: str, rho_lim, period_lim, tipper: float = 0.0):
    """The panels of one site in `cell`: TE and TM (apparent resistivity
    over phase) and, with a tipper limit, the tipper (real over imaginary
    part, a scale of its own on the right), in the SHOWN convention.
    Returns the axes (2, columns) and the columns' (title, components)."""
    columns = [("TE", ("te_rho", "te_phase")), ("TM", ("tm_rho", "tm_phase"))]
    if tipper:
        columns.append(("tipper", TIPPER_PARTS))
    sub = cell.subgridspec(2, len(columns), height_ratios=[1.4, 1.0], hspace=0.1, wspace=0.08)
    axes = np.array([[fig.add_subplot(sub[i, j]) for j in range(len(columns))] for i in range(2)])
    for j, (title, _) in enumerate(columns):
        axes[0, j].set_title(f"{name} {title}", fontsize=8.5, pad=3)
    for j in range(2):
        axes[0, j].set_yscale("log")
        axes[0, j].set_ylim(*rho_lim)
        axes[1, j].set_ylim(0.0, 90.0)
        axes[1, j].set_yticks([0, 30, 60, 90])
    for ax in axes.ravel():
        ax.set_xscale("log")
        ax.xaxis.set_minor_locator(LogLocator(subs=(2.0, 5.0)))
        ax.set_xlim(*period_lim)
        ax.grid(True, color="0.9", lw=0.5)
    for ax in axes[:, :2].ravel():
        ax.label_outer()
    if tipper:
        for i, part in enumerate(("real", "imag.")):
            ax = axes[i, 2]
            ax.set_ylim(-tipper, tipper)
            ax.axhline(0.0, color="0.6", lw=0.5)
            ax.yaxis.tick_right()
            ax.yaxis.set_label_position("right")
            ax.set_ylabel(part, fontsize=7.5)
            ax.tick_params(labelsize=7)
        axes[0, 2].tick_params(labelbottom=False)
    axes[0, 0].set_ylabel("app. res. (ohm-m)")
    axes[1, 0].set_ylabel("phase (deg)")
    for ax in axes[1]:
        ax.set_xlabel("period (s)")
    return axes, columns


def _site_block(fig, cell, name: str, runs: list[Compared], rho_lim, period_lim, tipper: float = 0.0) -> None:
    """One site's panels (site_axes): the observed data of the first run
    that has them, every run's computed responses."""
    axes, columns = site_axes(fig, cell, name, rho_lim, period_lim, tipper)
    observed_drawn = set()
    for k, r in enumerate(runs):
        site = next((s for s in r.responses if s.name == name), None)
        if site is None:
            continue
        for j, (_, comps) in enumerate(columns):
            for i, comp in enumerate(comps):
                ax = axes[i, j]
                if comp not in observed_drawn and np.isfinite(site.observed[comp]).any():
                    observed(ax, site, comp)
                    observed_drawn.add(comp)
                c = site.computed[comp]
                ok = np.isfinite(c)
                ax.plot(site.period[ok], c[ok], color=RUN_COLOURS[k % len(RUN_COLOURS)], lw=1.3,
                        gid=f"computed-{k}")


def _tipper_limit(runs: list[Compared]) -> float:
    """The tipper panels' half range when a run inverted the tipper, else 0."""
    if not any(s.used[c].any() for r in runs for s in r.responses for c in TIPPER_PARTS):
        return 0.0
    return tipper_limit([s for r in runs for s in r.responses])


def fit_page_count(runs: list[Compared]) -> int:
    return page_count(_sites_in_order(runs))


def fit_pages(runs: list[Compared]) -> list[Figure]:
    return [fit_page(runs, page) for page in range(fit_page_count(runs))]


def fit_page(runs: list[Compared], page: int) -> Figure:
    """Page `page` (from 0): the observed data (of the first run that has
    the site) and every run's computed responses, SITES_PER_PAGE sites to a
    page."""
    rho_lim, period_lim = _limits(runs)
    tipper = _tipper_limit(runs)
    handles = [Line2D([], [], color="0.2", marker="o", lw=0, ms=3, label="observed")]
    handles += [Line2D([], [], color=RUN_COLOURS[k % len(RUN_COLOURS)], lw=1.3, label=r.label)
                for k, r in enumerate(runs)]
    turned = "phases and tipper" if tipper else "phases"

    def draw(fig, cell, name):
        _site_block(fig, cell, name, runs, rho_lim, period_lim, tipper)
    return site_page(_sites_in_order(runs), page, draw, handles, tipper,
                     f"fits of the runs, page {page + 1} of {fit_page_count(runs)} ({turned} in "
                     f"{convention_words(SHOWN)}; vqn2di's turned)")


def page_count(names: list[str]) -> int:
    rows, cols = SITES_PER_PAGE
    return max(1, math.ceil(len(names) / (rows * cols)))


def site_page(names: list[str], page: int, draw, handles, tipper: float, title: str) -> Figure:
    """Page `page` (from 0) of SITES_PER_PAGE sites: draw(fig, cell, name)
    fills each site's cell; a legend of `handles` under them."""
    rows, cols = SITES_PER_PAGE
    per_page = rows * cols
    with style.styled():
        fig = style.new_figure(13.0 if tipper else 11.0, 8.5, constrained=False)
        grid = fig.add_gridspec(rows + 1, cols, height_ratios=[1.0] * rows + [0.05], left=0.07,
                                right=0.955 if tipper else 0.985, top=0.93, bottom=0.04, hspace=0.35,
                                wspace=0.3 if tipper else 0.22)
        for i, name in enumerate(names[page * per_page:(page + 1) * per_page]):
            draw(fig, grid[i // cols, i % cols], name)
        key = fig.add_subplot(grid[rows, :])
        key.axis("off")
        key.legend(handles=handles, loc="center", ncols=len(handles), frameon=False)
        fig.suptitle(title, fontsize=10)
    return fig
