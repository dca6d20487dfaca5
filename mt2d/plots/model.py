"""The model section: log10 resistivity by colour over distance and depth
(km, depth downwards), air left white, sea hatched, the ground surface and
sea floor drawn, the sites marked and named at the surface."""
from __future__ import annotations

import numpy as np
from matplotlib.collections import LineCollection, PolyCollection
from matplotlib.figure import Figure

from mt2d.runs.common import GROUND, RHO_COMPONENTS, SEA, Section
from mt2d.plots import style
from mt2d.plots.geometry import boundaries, polygons, triangulation


def default_depth_km(responses, section: Section) -> float:
    """Half the Niblett-Bostick depth of the longest periods (median over the
    sites), rounded up to a round number, within the mesh."""
    depths = []
    for site in responses:
        for comp in RHO_COMPONENTS:
            rho = np.where(np.isfinite(site.observed[comp]), site.observed[comp], site.computed[comp])
            ok = np.isfinite(rho) & (rho > 0)
            if ok.any():
                depths.append(style.bostick_depth(rho[ok], site.period[ok]).max())
    mesh_km = section.z_edges[-1] / 1000.0
    if not depths:
        return mesh_km
    return min(style.nice_ceiling(0.5 * float(np.median(depths)) / 1000.0), mesh_km)


def default_extent(section: Section, depth_km: float | None) -> tuple[float, float, float]:
    """(x0, x1, depth) in m: the sites with a margin of half the depth shown
    (at least a fifth of their spread) on each side, within the mesh."""
    x, z = section.x_edges, section.z_edges
    depth = z[-1] if depth_km is None else min(depth_km * 1000.0, z[-1])
    sx = np.array([s.x for s in section.sites]) if section.sites else np.array([x[0], x[-1]])
    span = np.ptp(sx)
    margin = max(0.2 * span, 0.5 * depth, 500.0)
    return max(x[0], sx.min() - margin), min(x[-1], sx.max() + margin), depth


def section_figure(section: Section, depth_km: float | None = None,
                   limits: tuple[float, float] | None = None) -> Figure:
    x0, x1, depth = default_extent(section, depth_km)
    width_km, depth_shown = (x1 - x0) / 1000.0, depth / 1000.0
    ratio = depth_shown / width_km
    equal = 0.12 <= ratio <= 1.6
    fig_w = 10.0
    plot_h = (fig_w - 2.2) * (ratio if equal else min(max(ratio, 0.3), 0.9))
    with style.styled():
        fig = style.new_figure(fig_w, plot_h + 1.7)
        ax = fig.add_subplot()
        norm, levels = style.stepped_scale(shown_values(section, depth_km), limits=limits)
        cmap = style.RHO_CMAP
        km_section = _in_km(section)
        if section.triangles:
            tri = triangulation(km_section)
            values = section.log10_rho.ravel()
            tri.set_mask(~np.isfinite(values))
            mappable = ax.tripcolor(tri, facecolors=np.nan_to_num(values), cmap=cmap, norm=norm,
                                    edgecolors="face", linewidth=0.25, antialiased=False)
        else:
            mappable = ax.pcolormesh(km_section.x_edges, km_section.z_edges,
                                     np.ma.masked_invalid(section.log10_rho), cmap=cmap, norm=norm,
                                     edgecolors="face", linewidth=0.25, antialiased=False)
        sea = polygons(km_section, section.material == SEA)
        if sea:
            ax.add_collection(PolyCollection(sea, facecolor=style.SEA_FACE, edgecolor=style.SEA_HATCH,
                                             hatch="////", linewidth=0.0, label="sea"))
        for outline in section.outlines:
            ox0, ox1, oz0, oz1 = (v / 1000.0 for v in outline)
            ax.plot([ox0, ox1, ox1, ox0, ox0], [oz0, oz0, oz1, oz1, oz0], color="0.25", lw=0.35, alpha=0.6)
        ground, sea_surface = boundaries(km_section)
        ax.add_collection(LineCollection(ground, colors="black", linewidths=1.1))
        if len(sea_surface):
            ax.add_collection(LineCollection(sea_surface, colors=style.SEA_HATCH, linewidths=1.1))
        ax.set_xlim(x0 / 1000.0, x1 / 1000.0)
        ax.set_ylim(depth_shown, 0.0)            # depth increases downwards
        if equal:
            ax.set_aspect("equal")
        else:
            ax.set_title(f"vertical exaggeration {1 / ratio * plot_h / (fig_w - 2.2):.2g}", loc="right",
                         fontsize=8)
        ax.set_xlabel("distance (km)")
        ax.set_ylabel("depth (km)")
        _mark_sites(ax, section)
        ticks = levels if len(levels) <= 9 else [v for v in levels if abs(v * 2 - round(v * 2)) < 1e-6]
        cax = ax.inset_axes([1.02, 0.0, 0.025, 1.0])     # as tall as the section itself
        bar = fig.colorbar(mappable, cax=cax, ticks=ticks, spacing="proportional")
        bar.set_label(style.RHO_LABEL)
        fig.suptitle(section.title, fontsize=10)
    return fig


def shown_values(section: Section, depth_km: float | None) -> np.ndarray:
    """log10 resistivities of the ground faces inside the picture's extent:
    what the colour scale is made for."""
    x0, x1, depth = default_extent(section, depth_km)
    visible = _visible(section, x0, x1, depth)
    return section.log10_rho[visible & (section.material == GROUND)]


def _in_km(section: Section) -> Section:
    return Section(section.title, section.x_edges / 1000.0, section.z_edges / 1000.0,
                   section.log10_rho, section.material)


def _visible(section: Section, x0: float, x1: float, depth: float) -> np.ndarray:
    xc = 0.5 * (section.x_edges[:-1] + section.x_edges[1:])
    zc = 0.5 * (section.z_edges[:-1] + section.z_edges[1:])
    inside = ((zc[:, None] <= depth) | (section.z_edges[:-1, None] < depth)) & \
             ((xc[None, :] >= x0) | (section.x_edges[None, 1:] > x0)) & \
             ((xc[None, :] <= x1) | (section.x_edges[None, :-1] < x1))
    return inside[..., None] if section.triangles else inside


def _mark_sites(ax, section: Section) -> None:
    """A marker where each site stands and its name above the frame, at its
    distance."""
    trans = ax.get_xaxis_transform()
    x0, x1 = ax.get_xlim()
    for site in section.sites:
        xk = site.x / 1000.0
        if not x0 <= xk <= x1:
            continue
        ax.plot([xk], [site.z / 1000.0], marker="v", color="black", markersize=6, clip_on=False,
                zorder=5, markeredgecolor="white", markeredgewidth=0.5)
        ax.annotate(site.name, xy=(xk, 1.0), xycoords=trans, xytext=(0, 8), textcoords="offset points",
                    rotation=90, ha="center", va="bottom", fontsize=7.5, gid="site-label")
