"""Rose diagrams of strike, one per period decade and one of all periods
(north up, clockwise).  Grey: the phase tensor strikes of data neither 3D
nor 1D-like, drawn in all four directions they may mean (90-degree
ambiguity); outline: the tipper strikes (both ends of the line); red: the
strike of the decade (dashed: the two unresolved directions); black: the
profile's direction, so that a strike can be judged against it (a 2D
line runs across the strike)."""
from __future__ import annotations

import math

import numpy as np
from matplotlib.figure import Figure

from mt2d.analysis.strike import SurveyStrike
from mt2d.plots import style

BIN = 5.0


def _hist(angles, copies: int) -> np.ndarray:
    a = np.asarray(angles, float)
    a = a[np.isfinite(a)]
    rep = np.concatenate([(a + k * 360.0 / copies) % 360.0 for k in range(copies)]) if a.size else a
    counts, _ = np.histogram(rep, bins=np.arange(0.0, 360.0 + BIN, BIN))
    return counts


def rose_figure(survey: SurveyStrike, title: str, profile_azimuth: float | None = None) -> Figure:
    """profile_azimuth: the profile's direction, degrees clockwise from
    geographic north (drawn when given)."""
    groups = [(survey.line, [np.ones(len(s.period), bool) for s in survey.sites])]
    for k, g in zip(survey.decade_k, survey.by_decade):
        groups.append((g, [np.floor(np.log10(s.period) + 1e-9) == k for s in survey.sites]))
    ncol = min(4, len(groups))
    nrow = math.ceil(len(groups) / ncol)
    centres = np.radians(np.arange(0.0, 360.0, BIN) + BIN / 2)
    with style.styled():
        fig = style.new_figure(3.0 * ncol, 3.2 * nrow + 0.5)
        for n, (g, masks) in enumerate(groups):
            ax = fig.add_subplot(nrow, ncol, n + 1, projection="polar")
            ax.set_theta_zero_location("N")
            ax.set_theta_direction(-1)
            pt = np.concatenate([s.pt.strike90[m & s.usable(survey.beta_max)]
                                 for s, m in zip(survey.sites, masks)])
            tip = np.concatenate([s.tipper_strike[m] for s, m in zip(survey.sites, masks)])
            c_pt, c_tip = _hist(pt, 4), _hist(tip, 2)
            top = max(c_pt.max(initial=0), c_tip.max(initial=0), 1)
            ax.bar(centres, c_pt / top, width=math.radians(BIN), color="0.6", edgecolor="0.4", lw=0.3)
            if c_tip.any():
                ax.bar(centres, c_tip / top, width=math.radians(BIN), fill=False, edgecolor="#1f4fb4", lw=0.9)
            if math.isfinite(g.strike):
                dirs = [g.strike] if g.resolved else [g.strike, g.alternative]
                for a in dirs:
                    for end in (a, a + 180.0):
                        ax.plot([math.radians(end)] * 2, [0, 1.05], color="#c0392b", lw=1.6,
                                ls="-" if g.resolved else "--")
            if profile_azimuth is not None:
                for end in (profile_azimuth, profile_azimuth + 180.0):
                    ax.plot([math.radians(end)] * 2, [0, 1.08], color="black", lw=1.2, gid="profile",
                            zorder=4)
            ax.set_ylim(0, 1.08)
            ax.set_yticklabels([])
            ax.set_xticks(np.radians(np.arange(0, 360, 45)))
            ax.set_xticklabels(["N", "", "E", "", "S", "", "W", ""])
            ax.tick_params(pad=0)
            strike = "-" if not math.isfinite(g.strike) else (
                f"{g.strike:.0f}" if g.resolved else f"{g.strike:.0f}/{g.alternative:.0f}")
            share = f"{100 * g.share_3d:.0f}" if math.isfinite(g.share_3d) else "-"
            spread = f" ± {g.impedance.spread:.0f}" if math.isfinite(g.impedance.spread) else ""
            ax.set_title(f"{g.label}\nstrike {strike}{spread} deg, 3D {share} %, n={g.impedance.count}",
                         fontsize=8)
        profile = ("" if profile_azimuth is None else
                   f"; black: the profile ({profile_azimuth % 180.0:.0f} deg)")
        fig.suptitle(f"{title}\ngrey: phase tensor strike (4 directions, 90-degree ambiguity); "
                     f"blue outline: tipper strike; red: strike (dashed: unresolved){profile}", fontsize=8.5)
    return fig
