"""The final sections of every run of a campaign, side by side on one
colour scale: the sites' span along the profile and down to half of it
(the region where the roughness is measured)."""
from __future__ import annotations

import math

import numpy as np
from matplotlib.figure import Figure

from mt2d.plots import style
from mt2d.plots.geometry import triangulation
from mt2d.runs.common import GROUND, Section
from mt2d.runs.grids import roughness_grid

COLUMNS = 3
MAX_SPAN = 5.0          # decades of resistivity the gallery's colour scale covers at most


def extent(section: Section) -> tuple[float, float, float]:
    x, z = roughness_grid(section)
    margin = 0.05 * (x[-1] - x[0])
    return x[0] - margin, x[-1] + margin, z[-1]


def _ground(section: Section) -> np.ndarray:
    return np.where(section.material == GROUND, section.log10_rho, np.nan)


def draw_section(ax, section: Section, norm):
    x0, x1, depth = extent(section)
    xe, ze = section.x_edges / 1000.0, section.z_edges / 1000.0
    values = _ground(section)
    if section.triangles:
        km = Section(section.title, xe, ze, values, section.material)
        tri = triangulation(km)
        tri.set_mask(~np.isfinite(values.ravel()))
        m = ax.tripcolor(tri, facecolors=np.nan_to_num(values.ravel()), cmap=style.RHO_CMAP, norm=norm,
                         edgecolors="face", linewidth=0.2, antialiased=False)
    else:
        m = ax.pcolormesh(xe, ze, np.ma.masked_invalid(values), cmap=style.RHO_CMAP, norm=norm,
                          edgecolors="face", linewidth=0.2, antialiased=False)
    ax.plot([s.x / 1000.0 for s in section.sites], [s.z / 1000.0 for s in section.sites], "v",
            color="black", ms=4, mec="white", mew=0.4, clip_on=False)
    ax.set_xlim(x0 / 1000.0, x1 / 1000.0)
    ax.set_ylim(depth / 1000.0, 0.0)
    ax.set_aspect("equal")
    return m


def gallery_figure(items, title: str) -> Figure:
    """items: [(label, Section)]."""
    shown = []
    for _, s in items:
        x0, x1, depth = extent(s)
        xc = 0.5 * (s.x_edges[:-1] + s.x_edges[1:])
        zc = 0.5 * (s.z_edges[:-1] + s.z_edges[1:])
        inside = (zc <= depth)[:, None] & ((xc >= x0) & (xc <= x1))[None, :]
        v = _ground(s)[inside]
        shown.append(v[np.isfinite(v)].ravel())
    # Every value shown on the scale, so that a conductor in one panel is not
    # drawn in the colour of a milder one (the percentiles of all panels
    # together would clip small bodies); only a span beyond MAX_SPAN decades
    # falls back to the percentiles, the bar's pointed ends then saying so.
    values = np.concatenate(shown) if shown else np.zeros(1)
    finite = values[np.isfinite(values)]
    full = not finite.size or np.ptp(finite) <= MAX_SPAN
    norm, levels = style.stepped_scale(values, full=full)
    n = max(len(items), 1)
    cols = min(COLUMNS, n)
    rows = math.ceil(n / cols)
    with style.styled():
        fig = style.new_figure(4.0 * cols + 1.2, 2.4 * rows + 1.0)
        axes = fig.subplots(rows, cols, squeeze=False)
        mappable = None
        for k, ax in enumerate(axes.ravel()):
            if k >= len(items):
                ax.set_axis_off()
                continue
            label, section = items[k]
            mappable = draw_section(ax, section, norm)
            ax.set_title(label, fontsize=8, loc="left")
            ax.tick_params(labelsize=7)
            if k % cols == 0:
                ax.set_ylabel("depth (km)")
            if k // cols == rows - 1 or k + cols >= len(items):
                ax.set_xlabel("distance (km)")
        if mappable is not None:
            bar = fig.colorbar(mappable, ax=axes.ravel().tolist(), ticks=style.bar_ticks(levels),
                               spacing="proportional", shrink=0.8)
            bar.set_label(style.RHO_LABEL)
        fig.suptitle(f"{title}: final sections on one colour scale", fontsize=10)
    return fig
