"""Cell boundaries of both programs from the site positions and periods.

Columns (vqn2di's cells; kf2d's element columns are the same with every
site column split in two, the receiver on the node between the halves, and
over topography the columns beside the steps of the ground divided further,
see Mesh.kf2d_cuts):
  - every site sits at the centre of its own column, of the core width h
    or narrower where its neighbours are closer than 2 h;
  - the gaps between site columns are filled with equal columns no wider
    than h (default h: the median site spacing / 3);
  - beyond the outermost sites, padding columns grow by `pad_growth` from
    the edge column until they reach `side_factor` skin depths at the
    longest period.
Rows, from the surface down:
  - the first row is `first_fraction` of the skin depth at the shortest
    period (in the resistivity seen at that period);
  - rows grow by `row_growth` down to one skin depth at the longest period,
    then by `pad_growth` down to `depth_factor` skin depths; a last row of
    the same thickness closes the mesh (vqn2di's basement row);
  - the interfaces of a layered model are made row boundaries (the nearest
    boundary moves onto each interface, or a boundary is added).
"""
from __future__ import annotations

import math
from dataclasses import dataclass

import numpy as np

from mt2d.errors import Mt2dError
from mt2d.mesh import Mesh

SKIN_DEPTH = 503.292  # m per sqrt(ohm-m s): sqrt(2 rho / (omega mu0)) = 503.29 sqrt(rho T)


def skin_depth(rho: float, period: float) -> float:
    return SKIN_DEPTH * math.sqrt(rho * period)


@dataclass(frozen=True)
class MeshOptions:
    first_fraction: float = 0.2
    row_growth: float = 1.2
    pad_growth: float = 1.5
    depth_factor: float = 3.0
    side_factor: float = 3.0
    cell_width: float | None = None
    cells_per_spacing: float = 3.0


def _padding(edge_width: float, growth: float, extent: float) -> list[float]:
    """Widths growing from next to a column of edge_width outwards until
    they add up to the extent."""
    out, width, total = [], edge_width, 0.0
    while total < extent:
        width *= growth
        out.append(width)
        total += width
    return out


def _columns(distance: np.ndarray, h: float, pad_growth: float, pad_extent: float):
    order = np.argsort(distance)
    d = distance[order]
    gaps = np.diff(d)
    if gaps.size and gaps.min() <= 0.0:
        raise Mt2dError("two sites lie at the same distance along the profile")
    w = np.full(len(d), h)
    if len(d) > 1:
        w[:-1] = np.minimum(w[:-1], gaps / 2)
        w[1:] = np.minimum(w[1:], gaps / 2)
    core = []                      # widths
    site_col_sorted = []
    for i in range(len(d)):
        if i > 0:
            gap = (d[i] - w[i] / 2) - (d[i - 1] + w[i - 1] / 2)
            if gap > 1e-6 * h:
                n = math.ceil(gap / h - 1e-9)
                core += [gap / n] * n
        site_col_sorted.append(len(core))
        core.append(w[i])
    pad_left = _padding(w[0], pad_growth, pad_extent)[::-1]
    pad_r = _padding(w[-1], pad_growth, pad_extent)
    dy = np.array(pad_left + core + pad_r)
    left = d[0] - w[0] / 2 - sum(pad_left)
    cols = np.empty(len(d), int)
    cols[order] = np.array(site_col_sorted) + len(pad_left)
    return dy, left, cols


def _snap(z: list[float], interfaces) -> list[float]:
    """Moves the nearest inner boundary onto each interface, or adds a
    boundary there when the nearest one already holds an interface."""
    z = list(z)
    fixed: set[float] = set()
    for zi in sorted(set(float(v) for v in interfaces)):
        if not (0.0 < zi < z[-1]):
            continue
        inner = range(1, len(z) - 1)
        k = min(inner, key=lambda i: abs(z[i] - zi), default=None)
        if k is None or z[k] in fixed:
            z = sorted(z + [zi])
        else:
            z[k] = zi  # between its neighbours, since it was the nearest
        fixed.add(zi)
    return z


def _rows(dz1: float, z_core: float, z_bottom: float, growth: float, pad_growth: float,
          interfaces) -> np.ndarray:
    z = [0.0]
    t = dz1
    while z[-1] < z_bottom:
        z.append(z[-1] + t)
        t *= growth if z[-1] < z_core else pad_growth
    z = _snap(z, interfaces)
    dz = np.diff(z)
    return np.concatenate([dz, dz[-1:]])


def build_mesh(distance, periods, rho_short: float, rho_long: float,
               options: MeshOptions = MeshOptions(), interfaces=()) -> Mesh:
    """The mesh of sites at `distance` (m) for data at `periods` (s); the
    skin depths use rho_short at the shortest period and rho_long at the
    longest."""
    distance = np.asarray(distance, float)
    periods = np.asarray(periods, float)
    for name, v in (("first_fraction", options.first_fraction), ("row_growth", options.row_growth - 1),
                    ("pad_growth", options.pad_growth - 1), ("depth_factor", options.depth_factor),
                    ("side_factor", options.side_factor), ("rho_short", rho_short), ("rho_long", rho_long)):
        if not (v > 0.0 and math.isfinite(v)):
            raise Mt2dError(f"mesh setting {name} must be positive (got {v:g})")
    d_min = skin_depth(rho_short, periods.min())
    d_max = skin_depth(rho_long, periods.max())
    if options.cell_width is not None:
        if not options.cell_width > 0.0:
            raise Mt2dError(f"--cell-width {options.cell_width:g}: a width must be positive")
        h = options.cell_width
    elif len(distance) > 1:
        h = float(np.median(np.diff(np.sort(distance)))) / options.cells_per_spacing
    else:
        h = d_min
    dy, left, cols = _columns(distance, h, options.pad_growth, options.side_factor * d_max)
    dz = _rows(options.first_fraction * d_min, d_max, options.depth_factor * d_max,
               options.row_growth, options.pad_growth, interfaces)
    return Mesh(dy, dz, left, cols)
