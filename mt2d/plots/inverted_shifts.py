"""Bars of the static-shift factors a vqn2di run inverted for
(--static-shift invert, static_shifts.txt): one bar per site and mode (TE,
TM) on a logarithmic axis around 1, sites in the order of their columns;
"no data" where a mode has no datum at a site."""
from __future__ import annotations

import numpy as np
from matplotlib.figure import Figure

from mt2d.plots import style
from mt2d.vqn2di.shifts import InvertedShifts


def inverted_shifts_figure(shifts: InvertedShifts, title: str) -> Figure:
    columns = sorted({s.column for s in shifts.shifts})
    names = {s.column: (s.site if s.site != "-" else f"col {s.column}") for s in shifts.shifts}
    modes = [m for m in ("TE", "TM") if any(s.mode == m for s in shifts.shifts)]
    width = 0.8 / max(len(modes), 1)
    logs = [abs(s.log10) for s in shifts.shifts if s.data > 0] + [np.log10(2.0)]
    top = 1.15 * max(logs)
    with style.styled():
        fig = style.new_figure(max(7.0, 0.35 * len(columns) * max(len(modes), 1) + 2.0), 4.2)
        ax = fig.subplots()
        for k, mode in enumerate(modes):
            value = {s.column: (s.log10 if s.data > 0 else np.nan) for s in shifts.shifts if s.mode == mode}
            heights = np.array([value.get(c, np.nan) for c in columns])
            where = np.arange(len(columns)) + (k - (len(modes) - 1) / 2) * width
            ax.bar(where, np.nan_to_num(heights), width, color=style.MODE_COLOUR[mode.lower()], label=mode,
                   gid=f"shift-{mode.lower()}")
            for x in where[~np.isfinite(heights)]:
                ax.text(x, 0.02 * top, "no data", rotation=90, ha="center", va="bottom", fontsize=6,
                        color="0.45")
        ax.axhline(0.0, color="0.3", lw=0.8)
        ax.set_ylim(-top, top)
        ticks = [t for t in (0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0) if abs(np.log10(t)) <= top]
        ax.set_yticks(np.log10(ticks), labels=[f"{t:g}" for t in ticks])
        ax.set_ylabel("static-shift factor")
        ax.grid(True, axis="y", color="0.9", lw=0.5)
        ax.set_axisbelow(True)
        ax.legend(loc="upper right", frameon=False)
        ax.set_xticks(np.arange(len(columns)), labels=[names[c] for c in columns], rotation=90, fontsize=7.5)
        ax.set_xlabel("site (in profile order)")
        fig.suptitle(f"{title}: static-shift factors inverted with the model (iteration {shifts.iteration}, "
                     f"penalty {shifts.penalty:g})\nobserved apparent resistivity = factor x the model's",
                     fontsize=9)
    return fig
