"""Data fit: for each site the observed apparent resistivity and phase with
their error bars against the computed curves, TE and TM (and the tipper
when the run has one), several sites to a page."""
from __future__ import annotations

import math

import numpy as np
from matplotlib.figure import Figure
from matplotlib.lines import Line2D
from matplotlib.ticker import LogLocator

from mt2d.runs.common import MODE_COMPONENTS, SiteResponses
from mt2d.plots import style

SITES_PER_PAGE = (2, 3)        # rows, columns of sites on a page
FAINT = 0.3                    # opacity of the data left out of the misfit
TIPPER_PARTS = MODE_COMPONENTS["tipper"]


def _phase_limits(sites: list[SiteResponses], time_factor: str) -> tuple[float, float]:
    lo, hi = (0.0, 90.0) if "+" in time_factor else (-90.0, 0.0)
    vals = np.concatenate([np.concatenate([s.observed[c], s.computed[c]])
                           for s in sites for c in ("te_phase", "tm_phase")])
    vals = vals[np.isfinite(vals)]
    if vals.size:
        lo, hi = min(lo, 15 * math.floor(vals.min() / 15)), max(hi, 15 * math.ceil(vals.max() / 15))
    return lo, hi


def _rho_limits(sites: list[SiteResponses]) -> tuple[float, float]:
    vals = np.concatenate([np.concatenate([np.where(s.used[c], s.observed[c] * _factor(s.error[c]), np.nan),
                                           np.where(s.used[c], s.observed[c] / _factor(s.error[c]), np.nan),
                                           s.observed[c], s.computed[c]])
                           for s in sites for c in ("te_rho", "tm_rho")])
    vals = vals[np.isfinite(vals) & (vals > 0)]
    if not vals.size:
        return 1.0, 1000.0
    lo, hi = math.floor((np.log10(vals.min()) - 0.1) * 2) / 2, math.ceil((np.log10(vals.max()) + 0.1) * 2) / 2
    if hi - lo < 1:
        lo, hi = (lo + hi) / 2 - 0.5, (lo + hi) / 2 + 0.5
    return 10 ** lo, 10 ** hi


def _factor(log10_error: np.ndarray) -> np.ndarray:
    """The factor of an error of log10 (apparent resistivity), bounded so
    that an absurd error draws a long bar rather than overflowing."""
    return 10.0 ** np.clip(np.nan_to_num(log10_error), 0.0, 6.0)


def _points(ax, period, values, lower, upper, used, colour, marker, interpolated=None):
    """Observed values with error bars: measured data filled, data
    interpolated between the site's own periods open, data left out of
    the misfit faint."""
    ok = np.isfinite(values)
    interp = np.zeros(len(values), dtype=bool) if interpolated is None else interpolated
    for sel, face, alpha, gid in ((ok & used & ~interp, colour, 1.0, "measured"),
                                  (ok & used & interp, "white", 1.0, "interpolated"),
                                  (ok & ~used, colour, FAINT, "not-in-misfit")):
        if sel.any():
            ax.errorbar(period[sel], values[sel], yerr=[values[sel] - lower[sel], upper[sel] - values[sel]],
                        fmt=marker, color=colour, mfc=face, ms=4, elinewidth=0.8, capsize=1.5, lw=0,
                        alpha=alpha, gid=gid)


def _curve(ax, period, values, colour, dashes=False):
    ok = np.isfinite(values)
    if ok.any():
        ax.plot(period[ok], values[ok], color=colour, lw=1.2, ls="--" if dashes else "-")


def tipper_limit(sites: list[SiteResponses]) -> float:
    """Half the range of the tipper panels: the largest observed or computed
    value (not its error bar: one datum with a huge error would flatten
    every panel; longer bars run out of the panel)."""
    vals = np.concatenate([np.concatenate([np.abs(s.observed[c]), np.abs(s.computed[c])])
                           for s in sites for c in TIPPER_PARTS])
    vals = vals[np.isfinite(vals)]
    return style.nice_ceiling(1.1 * vals.max()) if vals.size and vals.max() > 0 else 0.5


def _site_panels(fig, spec, site: SiteResponses, tipper: float, rho_lim, phase_lim, period_lim):
    rows = 3 if tipper else 2
    sub = spec.subgridspec(rows, 1, height_ratios=[1.4, 1.0] + ([0.9] if tipper else []), hspace=0.16)
    axes = [fig.add_subplot(sub[i]) for i in range(rows)]
    a_rho, a_ph = axes[0], axes[1]
    for mode, marker in (("te", "o"), ("tm", "s")):
        colour = style.MODE_COLOUR[mode]
        rho, err = site.observed[f"{mode}_rho"], site.error[f"{mode}_rho"]
        _points(a_rho, site.period, rho, rho / _factor(err), rho * _factor(err), site.used[f"{mode}_rho"], colour,
                marker, site.interpolated.get(f"{mode}_rho"))
        _curve(a_rho, site.period, site.computed[f"{mode}_rho"], colour)
        ph, perr = site.observed[f"{mode}_phase"], site.error[f"{mode}_phase"]
        _points(a_ph, site.period, ph, ph - perr, ph + perr, site.used[f"{mode}_phase"], colour, marker,
                site.interpolated.get(f"{mode}_phase"))
        _curve(a_ph, site.period, site.computed[f"{mode}_phase"], colour)
    a_rho.set_yscale("log")
    a_rho.yaxis.set_minor_locator(LogLocator(subs=(2.0, 5.0)))
    a_rho.set_ylim(*rho_lim)
    a_ph.set_ylim(*phase_lim)
    a_ph.set_yticks(np.arange(phase_lim[0], phase_lim[1] + 1, 30))
    shift = site.shift_label()
    a_rho.set_title(site.name + (f"\n{shift}" if shift else ""), fontsize=9 if not shift else 8, pad=3)
    a_rho.set_ylabel("app. res. (ohm-m)")
    a_ph.set_ylabel("phase (deg)")
    if tipper:
        a_t = axes[2]
        for comp, marker in zip(TIPPER_PARTS, ("o", "^")):
            colour = style.MODE_COLOUR[comp]
            v, e = site.observed[comp], site.error[comp]
            _points(a_t, site.period, v, v - e, v + e, site.used[comp], colour, marker, site.interpolated.get(comp))
            _curve(a_t, site.period, site.computed[comp], colour, dashes=comp == "tip_im")
        if not any(site.used[c].any() for c in TIPPER_PARTS):
            observed = any(np.isfinite(site.observed[c]).any() for c in TIPPER_PARTS)
            note, gid = (("tipper not inverted", "tipper-not-inverted") if observed else
                         ("no tipper datum", "no-tipper-datum"))
            a_t.text(0.02, 0.93, note, transform=a_t.transAxes, ha="left", va="top",
                     fontsize=7.5, color="0.3", gid=gid)
        a_t.axhline(0.0, color="0.6", lw=0.5)
        a_t.set_ylim(-tipper, tipper)
        a_t.set_ylabel("tipper")
    for ax in axes:
        ax.set_xscale("log")
        ax.xaxis.set_minor_locator(LogLocator(subs=(2.0, 5.0)))    # fewer minor ticks: much faster pages
        ax.set_xlim(*period_lim)
        ax.grid(True, which="major", color="0.88", lw=0.5)
        ax.label_outer()
    axes[-1].set_xlabel("period (s)")


def _legend_handles(tipper: float):
    h = [Line2D([], [], color=style.MODE_COLOUR["te"], marker="o", lw=1.2, label="TE observed / computed"),
         Line2D([], [], color=style.MODE_COLOUR["tm"], marker="s", lw=1.2, label="TM observed / computed"),
         Line2D([], [], color="0.3", marker="o", mfc="white", lw=0, label="interpolated datum"),
         Line2D([], [], color="0.3", marker="o", lw=0, alpha=FAINT, label="not in the misfit")]
    if tipper:
        h += [Line2D([], [], color=style.MODE_COLOUR["tip_re"], marker="o", lw=1.2, label="tipper real"),
              Line2D([], [], color=style.MODE_COLOUR["tip_im"], marker="^", ls="--", lw=1.2,
                     label="tipper imaginary")]
    return h


def data_fit_page_count(sites: list[SiteResponses]) -> int:
    rows, cols = SITES_PER_PAGE
    return max(1, math.ceil(len(sites) / (rows * cols)))


def data_fit_pages(sites: list[SiteResponses], title: str, time_factor: str) -> list[Figure]:
    """One figure per page of SITES_PER_PAGE sites."""
    return [data_fit_page(sites, title, time_factor, page) for page in range(data_fit_page_count(sites))]


def data_fit_page(sites: list[SiteResponses], title: str, time_factor: str, page: int,
                  turned_from: str | None = None) -> Figure:
    """Page `page` (from 0) of the sites, SITES_PER_PAGE to a page, on the
    scales of all the sites; phases and the tipper as they are in the
    convention `time_factor` (turned from the run's own `turned_from`,
    which the title then says)."""
    tipper = tipper_limit(sites) if any(s.has("tip_re") or s.has("tip_im") for s in sites) else 0.0
    rows, cols = SITES_PER_PAGE
    per_page = rows * cols
    pages = data_fit_page_count(sites)
    rho_lim, phase_lim = _rho_limits(sites), _phase_limits(sites, time_factor)
    periods = np.concatenate([s.period for s in sites]) if sites else np.array([1.0])
    periods = periods[np.isfinite(periods) & (periods > 0)]
    period_lim = (periods.min() / 1.6, periods.max() * 1.6) if periods.size else (0.1, 100.0)
    chunk = sites[page * per_page:(page + 1) * per_page]
    with style.styled():
        fig = style.new_figure(11.0, 8.5 if tipper else 7.0, constrained=False)
        grid = fig.add_gridspec(rows + 1, cols, height_ratios=[1.0] * rows + [0.04],
                                left=0.07, right=0.985, top=0.93, bottom=0.035,
                                hspace=0.28 if tipper else 0.4, wspace=0.3)
        for i, site in enumerate(chunk):
            _site_panels(fig, grid[i // cols, i % cols], site, tipper, rho_lim, phase_lim, period_lim)
        fig.suptitle(f"{title}: data fit, page {page + 1} of {pages}  "
                     f"({'phases and tipper' if tipper else 'phases'} in {convention_words(time_factor)}"
                     + (f"; the run's own {turned_from} phases negated" if turned_from else "") + ")",
                     fontsize=10)
        key = fig.add_subplot(grid[rows, :])
        key.axis("off")
        key.legend(handles=_legend_handles(tipper), loc="center", ncols=7 if tipper else 4, frameon=False)
    return fig


def convention_words(time_factor: str) -> str:
    """The phase convention as the pictures state it."""
    return (f"the {time_factor} convention: phases 0 to 90 degrees" if "+" in time_factor else
            f"the {time_factor} convention: phases -90 to 0 degrees")
