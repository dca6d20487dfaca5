"""The rms misfit of every accepted model of each run of a campaign,
against the number of model updates, one panel per profile and program.
The members of an ensemble are thin lines with one entry in the legend."""
from __future__ import annotations

import numpy as np
from matplotlib.figure import Figure
from matplotlib.ticker import MaxNLocator

from mt2d.plots import style


def iterations_figure(rows, title: str) -> Figure:
    panels: dict[tuple, list] = {}
    for row in rows:
        if row.state == "finished" and row.history is not None:
            panels.setdefault((row.run.profile, row.run.program), []).append(row)
    n = max(len(panels), 1)
    with style.styled():
        fig = style.new_figure(8.0, 1.0 + 3.0 * n)
        axes = fig.subplots(n, 1, squeeze=False)[:, 0]
        for ax, ((profile, program), members) in zip(axes, sorted(panels.items())):
            colours = style.matplotlib.colormaps["viridis"](np.linspace(0.0, 0.9, len(members)))
            named = set()
            for colour, m in zip(colours, sorted(members, key=lambda r: (r.run.swept, r.run.name))):
                rms = m.history.rms[m.history.accepted]
                group = m.run.ensemble
                label = m.run.name if group is None else "_nolegend_" if group in named else \
                    f"{group}: {sum(r.run.ensemble == group for r in members)} members"
                named.add(group)
                ax.plot(np.arange(len(rms)), rms, "-o" if group is None else "-", ms=3, color=colour, label=label,
                        gid=f"rms-{m.run.name}" + ("-knee" if m.knee else ""),
                        lw=2.2 if m.knee else 1.0 if group is None else 0.7)
            ax.set_yscale("log")
            style.plain_log_axis(ax.yaxis)
            ax.set_ylabel("rms misfit")
            ax.set_title(f"{profile} {program}", loc="left")
            ax.xaxis.set_major_locator(MaxNLocator(integer=True))
            ax.grid(True, which="both", color="0.9", lw=0.5)
            ax.legend(loc="upper right", frameon=False, fontsize=6.5)
        axes[-1].set_xlabel("model updates (0: the starting model)")
        fig.suptitle(f"{title}: rms of the accepted models of every run", fontsize=10)
    return fig
