"""The model section: log10 resistivity by colour over distance and depth
(km, depth downwards), air left white, sea hatched, the ground surface and
sea floor drawn, the sites marked and named at the surface."""
from __future__ import annotations

import textwrap
from dataclasses import dataclass

import matplotlib.colors as mcolors
import numpy as np
from matplotlib.collections import LineCollection, PolyCollection
from matplotlib.figure import Figure

from mt2d.runs.common import GROUND, RHO_COMPONENTS, SEA, Section
from mt2d.plots import style
from mt2d.plots.geometry import boundaries, polygons, triangulation
from mt2d.runs.resolution import NO_SENSITIVITY, Mask, investigation_depth

FADE = 0.75            # how far the colours of the faces the data do not constrain go towards white
FADED_CMAP = mcolors.ListedColormap(1.0 - (1.0 - FADE) * (1.0 - style.RHO_CMAP(np.linspace(0, 1, 256))[:, :3]),
                                    name="mt2d_resistivity_faded")
MARGIN = 0.10          # of the sites' spread, shown on each side of them
CAPTION_WIDTH = 140    # characters of a caption line under a section


@dataclass
class Extent:
    """What a section picture shows, in m, and how its depth was chosen."""
    x0: float
    x1: float
    depth: float
    how: str = ""


def data_depth_km(responses) -> float | None:
    """The Niblett-Bostick depth (km) of the median apparent resistivity at
    the longest period (observed where there is a value, else computed; TE
    and TM of every site), or None without apparent resistivities."""
    rho, longest = [], []
    for site in responses:
        for comp in RHO_COMPONENTS:
            values = np.where(np.isfinite(site.observed[comp]), site.observed[comp], site.computed[comp])
            ok = np.isfinite(values) & (values > 0)
            if ok.any():
                last = np.flatnonzero(ok)[np.argmax(site.period[ok])]
                rho.append(values[last])
                longest.append(site.period[last])
    if not rho:
        return None
    return float(style.bostick_depth(np.median(rho), max(longest))) / 1000.0


def section_extent(section: Section, responses=None, depth_km: float | None = None,
                   width_km: float | None = None, mask: Mask | None = Mask()) -> Extent:
    """The sites with MARGIN of their spread on each side (or width_km about
    their middle), down to depth_km or else the depth the data reach: the
    deepest depth of investigation under the sites when the section has
    what the mask needs, else the Niblett-Bostick depth of data_depth_km,
    else the whole mesh; the depth the data reach is rounded up and held to
    the length of the line.  Always within the mesh."""
    x, z = section.x_edges, section.z_edges
    sx = np.array([s.x for s in section.sites]) if section.sites else np.array([x[0], x[-1]])
    if width_km is not None:
        mid, half = 0.5 * (sx.min() + sx.max()), 500.0 * width_km
        x0, x1 = mid - half, mid + half
    else:
        margin = max(MARGIN * np.ptp(sx), 500.0)
        x0, x1 = sx.min() - margin, sx.max() + margin
    x0, x1 = max(x[0], x0), min(x[-1], x1)
    if depth_km is not None:
        return Extent(x0, x1, min(depth_km * 1000.0, z[-1]), "")
    depth, how = None, ""
    doi = investigation_depth(section, mask) if mask is not None else None
    if doi is not None:
        xc = 0.5 * (x[:-1] + x[1:])
        under = (xc >= sx.min()) & (xc <= sx.max()) & np.isfinite(doi)
        if under.any():
            depth = float(doi[under].max())
            how = "the deepest depth of investigation under the sites"
    if depth is None and responses is not None:
        nb = data_depth_km(responses)
        if nb is not None:
            depth = nb * 1000.0
            how = "the Niblett-Bostick depth of the median apparent resistivity at the longest period"
    if depth is None:
        return Extent(x0, x1, z[-1], "")
    depth = style.nice_ceiling(depth / 1000.0) * 1000.0
    length = float(np.ptp(sx))
    how = f"depth: {how}, {depth / 1000.0:g} km"
    if len(sx) > 1 and depth > length:
        depth = length
        how += f", held to the length of the line ({length / 1000.0:.3g} km; --depth for more)"
    return Extent(x0, x1, min(depth, z[-1]), how)


def section_figure(section: Section, depth_km: float | None = None,
                   limits: tuple[float, float] | None = None, extent: Extent | None = None,
                   mask: Mask | None = Mask(), warnings=()) -> Figure:
    """The section over `extent` (default: section_extent with depth_km),
    the faces the mask says the data do not resolve faded (None: no mask),
    and the run's warnings (mt2d.runs.health) written on it."""
    if extent is None:
        extent = section_extent(section, None, depth_km, mask=mask)
    equal, exaggeration, plot_h = panel_shape(extent)
    with style.styled():
        fig = style.new_figure(PANEL_WIDTH, plot_h + 1.7)
        ax = fig.add_subplot()
        norm, levels = style.stepped_scale(shown_values(section, extent.depth / 1000.0, extent), limits=limits)
        mappable, notes = draw_section(ax, section, extent, norm, mask, equal, exaggeration)
        colour_bar(fig, ax, mappable, levels)
        fig.suptitle(section.title, fontsize=10)
        caption(ax, notes)
        warn(ax, warnings)
    return fig


def warn(ax, warnings) -> None:
    """The run's warnings in a red box in the panel's lower left corner
    (the deep part, where it hides least of what is interpreted)."""
    if not warnings:
        return
    text = "\n".join(textwrap.fill(w, 110) for w in warnings)
    ax.text(0.01, 0.02, text, transform=ax.transAxes, ha="left", va="bottom", fontsize=7.5, color="#a00000",
            gid="run-warning", zorder=7,
            bbox=dict(boxstyle="round,pad=0.3", facecolor="white", edgecolor="#a00000", alpha=0.9))


PANEL_WIDTH = 10.0         # inches of a section figure


def panel_shape(extent: Extent) -> tuple[bool, float, float]:
    """Whether a section is drawn to scale, its vertical exaggeration when
    not, and the height of its panel in a figure PANEL_WIDTH wide."""
    ratio = (extent.depth / 1000.0) / ((extent.x1 - extent.x0) / 1000.0)
    equal = 0.12 <= ratio <= 1.6
    plot_h = (PANEL_WIDTH - 2.2) * (ratio if equal else min(max(ratio, 0.3), 0.9))
    return equal, 1 / ratio * plot_h / (PANEL_WIDTH - 2.2), plot_h


def draw_section(ax, section: Section, extent: Extent, norm, mask: Mask | None, equal: bool,
                 exaggeration: float):
    """The section's faces, sea, media outlines, mask, surface and sites in
    ax; returns the mappable of the colours and the caption lines."""
    km_section = _in_km(section)
    masked = mask is not None and mask.applies(section)
    fade = mask.unresolved(section) if masked else np.zeros(section.log10_rho.shape, dtype=bool)
    mappable = _faces(ax, km_section, np.where(fade, np.nan, section.log10_rho), style.RHO_CMAP, norm)
    if fade.any():     # the same colours, faded towards white
        _faces(ax, km_section, np.where(fade, section.log10_rho, np.nan), FADED_CMAP, norm).set_gid(
            "sensitivity-mask")
    sea = polygons(km_section, section.material == SEA)
    if sea:
        ax.add_collection(PolyCollection(sea, facecolor=style.SEA_FACE, edgecolor=style.SEA_HATCH,
                                         hatch="////", linewidth=0.0, label="sea"))
    for outline in section.outlines:
        ox0, ox1, oz0, oz1 = (v / 1000.0 for v in outline)
        ax.plot([ox0, ox1, ox1, ox0, ox0], [oz0, oz0, oz1, oz1, oz0], color="0.25", lw=0.35, alpha=0.6)
    notes = [extent.how] if extent.how else []
    if masked:
        notes.append(draw_investigation_depth(ax, section, km_section, mask, extent))
    else:
        mask_note(ax, "not masked (--no-mask)" if mask is None else NO_SENSITIVITY)
    ground, sea_surface = boundaries(km_section)
    ax.add_collection(LineCollection(ground, colors="black", linewidths=1.1))
    if len(sea_surface):
        ax.add_collection(LineCollection(sea_surface, colors=style.SEA_HATCH, linewidths=1.1))
    notes += frame(ax, extent, equal, exaggeration)
    depth_axes(ax, section)
    _mark_sites(ax, section)
    return mappable, notes


def mask_note(ax, text: str) -> None:
    """Words in the panel's lower right corner saying why nothing is faded."""
    ax.text(0.99, 0.02, text, transform=ax.transAxes, ha="right", va="bottom", fontsize=8, gid="mask-note",
            bbox=dict(boxstyle="round,pad=0.25", facecolor="white", edgecolor="0.5", alpha=0.85), zorder=6)


def _faces(ax, km_section: Section, values: np.ndarray, cmap, norm):
    """The faces with finite values, coloured (NaN faces left out)."""
    if km_section.triangles:
        tri = triangulation(km_section)
        flat = values.ravel()
        tri.set_mask(~np.isfinite(flat))
        return ax.tripcolor(tri, facecolors=np.nan_to_num(flat), cmap=cmap, norm=norm,
                            edgecolors="face", linewidth=0.25, antialiased=False)
    return ax.pcolormesh(km_section.x_edges, km_section.z_edges, np.ma.masked_invalid(values), cmap=cmap,
                         norm=norm, edgecolors="face", linewidth=0.25, antialiased=False)


def frame(ax, extent: Extent, equal: bool, exaggeration: float) -> list[str]:
    """Limits (depth down), aspect and axis labels of a section panel;
    the caption line of its vertical exaggeration when it has one."""
    ax.set_xlim(extent.x0 / 1000.0, extent.x1 / 1000.0)
    ax.set_ylim(extent.depth / 1000.0, 0.0)            # depth increases downwards
    ax.set_xlabel("distance (km)")
    ax.set_ylabel("depth (km)")
    if equal:
        ax.set_aspect("equal")
        return []
    return [f"vertical exaggeration {exaggeration:.2g}"]


def depth_axes(ax, section: Section) -> None:
    """What depth 0 is: the highest ground, with an elevation axis on the
    left, when the mesh carries the topography; the ground when it is flat."""
    if section.top_elevation is not None:
        top = section.top_elevation / 1000.0
        ax.set_ylabel("depth below the highest ground (km)")
        elevation = ax.secondary_yaxis(-0.09, functions=(lambda d: top - d, lambda h: top - h))
        elevation.set_ylabel("elevation (km)")
        elevation.set_gid("elevation-axis")
    elif section.ground:
        ax.set_ylabel("depth below the ground (km)")


def colour_bar(fig, ax, mappable, levels, label: str = style.RHO_LABEL):
    """A colour bar as tall as the panel, right of it."""
    cax = ax.inset_axes([1.02, 0.0, 0.025, 1.0])
    bar = fig.colorbar(mappable, cax=cax, ticks=style.bar_ticks(levels), spacing="proportional")
    bar.set_label(label)
    return bar


def caption(ax, notes: list[str]) -> None:
    """Lines under the panel's distance axis (a long one wrapped to the
    width of a section picture)."""
    if notes:
        lines = [textwrap.fill(note, CAPTION_WIDTH, subsequent_indent="  ") for note in notes]
        ax.set_xlabel("distance (km)\n\n" + "\n".join(lines), fontsize=8, linespacing=1.3)


def draw_investigation_depth(ax, section: Section, km_section: Section, mask: Mask,
                             extent: Extent | None = None) -> str:
    """Draws the depth of investigation; returns the caption line of the
    mask (the faces it fades are faded by draw_section), which names the
    dashed line only where it lies within the picture."""
    doi = investigation_depth(section, mask)
    ax.stairs(np.nan_to_num(doi, nan=0.0) / 1000.0, km_section.x_edges, baseline=None, color="black", lw=1.0,
              ls=(0, (4, 2)), gid="depth-of-investigation", zorder=3)
    return mask.caption() + "; " + investigation_caption(doi / 1000.0, km_section.x_edges, extent)


def investigation_caption(doi_km: np.ndarray, x_edges_km: np.ndarray, extent: Extent | None) -> str:
    """What the caption says of the depth of investigation: the dashed line
    where some of it lies inside the picture (drawn at the top under columns
    where no face reaches the threshold), else where it is."""
    shown = np.ones(doi_km.shape, bool)
    if extent is not None:
        shown = (x_edges_km[1:] > extent.x0 / 1000.0) & (x_edges_km[:-1] < extent.x1 / 1000.0)
    depth = np.inf if extent is None else extent.depth / 1000.0
    known = shown & np.isfinite(doi_km)
    inside = known & (doi_km < depth * (1 - 1e-6))
    at_top = (shown & ~np.isfinite(doi_km)).any()
    top = "; at the top where no face reaches it" if at_top and known.any() else ""
    if inside.any():
        return "dashed: depth of investigation (the deepest face above that)" + top
    if not known.any():
        return "no face under the section reaches that threshold: no depth of investigation"
    low, high = doi_km[known].min(), doi_km[known].max()
    below = f"{low:.3g} km" if f"{low:.3g}" == f"{high:.3g}" else f"{low:.3g} to {high:.3g} km"
    if at_top:
        return f"dashed: depth of investigation, at the top where no face reaches that, elsewhere below the picture ({below})"
    return f"depth of investigation (the deepest face above that) below the picture: {below}"


def shown_values(section: Section, depth_km: float | None, extent: Extent | None = None) -> np.ndarray:
    """log10 resistivities of the ground faces inside the picture's extent:
    what the colour scale is made for."""
    if extent is None:
        extent = section_extent(section, None, depth_km)
    return section.log10_rho[visible(section, extent) & (section.material == GROUND)]


def _in_km(section: Section) -> Section:
    return Section(section.title, section.x_edges / 1000.0, section.z_edges / 1000.0,
                   section.log10_rho, section.material)


def visible(section: Section, extent: Extent) -> np.ndarray:
    """Where a face of the section (shaped like its values) lies in the
    extent, at least in part."""
    x0, x1, depth = extent.x0, extent.x1, extent.depth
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
