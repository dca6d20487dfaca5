"""The trade-off curve of a campaign: final rms misfit against model
roughness, one curve per profile, program, start and iterations, each
point labelled with its swept value and joined to the next in the order
of that value (from the smoothest model to the roughest), the knee ringed
and named in the legend; under the axes, per curve, why it has no knee and whether its
runs were still falling (mt2d.campaign.summary)."""
from __future__ import annotations

import itertools
import textwrap

import numpy as np
from matplotlib.figure import Figure

from mt2d.plots import style

PROGRAM_COLOUR = {"vqn2di": "#1f4fb4", "kf2d": "#c0392b"}
MARKERS = "osD^v<>ph"


def curve_label(key: tuple) -> str:
    profile, program, rho, iterations = key
    return f"{profile} {program} (start {'median' if rho is None else f'{rho:g} ohm-m'}, {iterations} it.)"


def tradeoff_figure(rows, title: str) -> Figure:
    curves: dict[tuple, list] = {}
    for row in rows:
        if row.state == "finished":
            curves.setdefault(row.curve, []).append(row)
    with style.styled():
        notes = [textwrap.fill(f"{curve_label(key)}: {members[0].curve_note}", 150, subsequent_indent="    ")
                 for key, members in curves.items() if members[0].curve_note]
        lines = sum(n.count("\n") + 1 for n in notes)
        fig = style.new_figure(8.0, 6.0 + 0.16 * lines)
        ax, key_ax = fig.subplots(2, 1, height_ratios=[6.0, 0.16 * lines + 0.01])
        key_ax.axis("off")
        if notes:
            key_ax.text(0.0, 1.0, "\n".join(notes), transform=key_ax.transAxes, ha="left", va="top",
                        fontsize=7, color="0.25", gid="curve-notes")
        markers = itertools.cycle(MARKERS)
        for key, members in curves.items():
            members = sorted(members, key=lambda r: -r.run.swept)
            x = np.array([m.roughness for m in members])
            y = np.array([m.final_rms for m in members])
            colour = PROGRAM_COLOUR.get(key[1], "0.3")
            knee = next((m.run.name for m in members if m.knee), None)
            ax.plot(x, y, "-", marker=next(markers), color=colour, ms=6,
                    label=curve_label(key) + (f"; knee: {knee}" if knee else ""), gid=f"curve-{key[0]}-{key[1]}")
            what = "tau" if key[1] == "vqn2di" else "FMRQ"
            for m in members:
                ax.annotate(f"{what} {m.run.swept:g}", (m.roughness, m.final_rms), xytext=(5, 4),
                            textcoords="offset points", fontsize=7, color=colour)
                if m.knee:
                    ax.plot([m.roughness], [m.final_rms], "o", ms=16, mfc="none", mec="black", mew=1.5,
                            gid=f"knee-{m.run.name}")
                    ax.annotate("knee", (m.roughness, m.final_rms), xytext=(0, -20), ha="center",
                                textcoords="offset points", fontsize=8, fontweight="bold")
        ax.set_xscale("log")
        ax.set_yscale("log")
        style.plain_log_axis(ax.xaxis)
        style.plain_log_axis(ax.yaxis)
        ax.set_xlabel("model roughness (rms decades of resistivity per km)")
        ax.set_ylabel("final rms misfit")
        ax.grid(True, which="both", color="0.9", lw=0.5)
        if curves:
            ax.legend(loc="best", frameon=False)
        fig.suptitle(f"{title}: misfit against roughness", fontsize=10)
    return fig
