"""Misfit history from zhb_ITER_rms.log: the rms of every model a run
wrote, kf2d's rejected trials marked apart from the accepted models, the
desired rms, and kf2d's Marquardt factor or vqn2di's chi square."""
from __future__ import annotations

import numpy as np
from matplotlib.figure import Figure
from matplotlib.ticker import MaxNLocator

from mt2d.runs.common import History
from mt2d.plots import style

ACCEPTED_COLOUR = "#1f4fb4"
REJECTED_COLOUR = "#c0392b"


def misfit_figure(h: History, title: str) -> Figure:
    with style.styled():
        fig = style.new_figure(8.0, 6.0)
        top, bottom = fig.subplots(2, 1, sharex=True, height_ratios=[2, 1])
        acc, x = h.accepted, h.update
        top.plot(x[acc], h.rms[acc], "-o", color=ACCEPTED_COLOUR, ms=5, label="accepted model",
                 gid="accepted")
        if (~acc).any():
            top.plot(x[~acc], h.rms[~acc], "x", color=REJECTED_COLOUR, ms=8, mew=2,
                     label="rejected trial (NEDWN = 0)", gid="rejected")
        if h.target_rms is not None:
            top.axhline(h.target_rms, color="0.35", ls="--", lw=1, label=f"desired rms {h.target_rms:g}")
        finite = h.rms[np.isfinite(h.rms) & (h.rms > 0)]
        if finite.size and finite.max() / finite.min() > 8:
            top.set_yscale("log")
            style.plain_log_axis(top.yaxis)
        top.set_ylabel("rms misfit")
        top.legend(loc="upper right", frameon=False)
        top.grid(True, color="0.9", lw=0.5)
        if h.marquardt is not None:
            bottom.step(x, h.marquardt, where="post", color="0.3")
            bottom.plot(x[~acc], h.marquardt[~acc], "x", color=REJECTED_COLOUR, ms=6, mew=1.5)
            bottom.set_yscale("log")
            style.plain_log_axis(bottom.yaxis)
            bottom.set_ylabel("Marquardt factor FMRQ")
        else:
            bottom.plot(x, h.objective, "-o", color=ACCEPTED_COLOUR, ms=4, label="chi square")
            if h.chi2_desired is not None and len(h.chi2_desired):
                bottom.axhline(h.chi2_desired[-1], color="0.35", ls="--", lw=1, label="desired chi square")
            bottom.set_yscale("log")
            style.plain_log_axis(bottom.yaxis)
            bottom.set_ylabel("chi square")
            bottom.legend(loc="upper right", frameon=False)
        bottom.grid(True, color="0.9", lw=0.5)
        bottom.set_xlabel("update: model N after the start (0), in file " +
                          ("KFITERnnn.RIT, nnn = N = ITER - 1" if h.program == "kf2d" else "<model>_NNN.rit"))
        bottom.xaxis.set_major_locator(MaxNLocator(integer=True))
        n_acc, n_rej = int(acc.sum()), int((~acc).sum())
        counts = f"{n_acc} accepted" + (f", {n_rej} rejected" if h.program == "kf2d" else "")
        fig.suptitle(f"{title}: misfit history ({counts})", fontsize=10)
    return fig
