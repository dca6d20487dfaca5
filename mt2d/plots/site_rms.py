"""Bar chart of the rms misfit per site and mode, one bar per run at each
site, a panel per mode (TE, TM, tipper), the rms of 1 marked; "no data"
where a run has no datum of the mode at a site."""
from __future__ import annotations

import numpy as np
from matplotlib.figure import Figure

from mt2d.runs.site_rms import SiteRms
from mt2d.plots import style

MODE_TITLE = {"te": "TE", "tm": "TM", "tipper": "tipper"}
RUN_COLOURS = ("#1f4fb4", "#c0392b", "#2e8b57", "#8e44ad", "#d68910", "#5d6d7e")


def site_rms_figure(runs: dict[str, list[SiteRms]], title: str) -> Figure:
    """runs: label -> entries (runs.site_rms.site_rms); sites in profile order."""
    sites: dict[str, float] = {}
    for rows in runs.values():
        for r in rows:
            sites.setdefault(r.site, r.x)
    names = sorted(sites, key=sites.get)
    modes = [m for m in MODE_TITLE if any(r.mode == m for rows in runs.values() for r in rows)] or ["te"]
    width = 0.8 / max(len(runs), 1)
    with style.styled():
        fig = style.new_figure(max(7.0, 0.32 * len(names) * max(len(runs), 1) + 2.0), 1.0 + 2.0 * len(modes))
        axes = np.atleast_1d(fig.subplots(len(modes), 1, sharex=True))
        top = max([r.rms for rows in runs.values() for r in rows if np.isfinite(r.rms)] + [1.0])
        for ax, mode in zip(axes, modes):
            for k, (label, rows) in enumerate(runs.items()):
                value = {r.site: r.rms for r in rows if r.mode == mode}
                heights = np.array([value.get(n, np.nan) for n in names])
                where = np.arange(len(names)) + (k - (len(runs) - 1) / 2) * width
                ax.bar(where, np.nan_to_num(heights), width, color=RUN_COLOURS[k % len(RUN_COLOURS)],
                       label=label, gid=f"rms-{mode}-{k}")
                for x in where[~np.isfinite(heights)]:       # no bar is not a perfect fit
                    ax.text(x, 0.02 * top, "no data", rotation=90, ha="center", va="bottom", fontsize=6,
                            color="0.45", gid=f"no-data-{mode}-{k}")
            ax.axhline(1.0, color="0.3", ls="--", lw=0.8)
            ax.set_ylim(0.0, 1.08 * top)
            ax.set_ylabel(f"{MODE_TITLE[mode]} rms")
            ax.grid(True, axis="y", color="0.9", lw=0.5)
            ax.set_axisbelow(True)
        axes[0].legend(loc="upper right", frameon=False, ncols=min(len(runs), 3))
        axes[-1].set_xticks(np.arange(len(names)), labels=names, rotation=90, fontsize=7.5)
        axes[-1].set_xlabel("site (in profile order)")
        fig.suptitle(f"{title}:\nrms misfit per site and mode "   # two lines: a narrow figure holds them
                     "(normalised residuals of the data in the misfit)", fontsize=10)
    return fig
