"""kf2d's media as blocks that grow with depth and with distance beyond the
end sites, listed in i2mtpr (IGEN = 0).

kf2d inverts for one resistivity per medium, damped towards the start but
not smoothed, so it needs media that the data can tell apart.  The blocks
are rectangles of whole cells of the common mesh (a site column's two
element columns never part), so every block is a set of whole elements of
kf2d's mesh and of whole cells of vqn2di's grid.

Parameter rows, from the surface down to the core depth: a row takes mesh
rows until it is at least `height` times as thick as the depth of its top
(one mesh row at least), and ends where the starting model changes, so that
no block straddles a layer of a layered start.  A last row thinner than
that joins the one above it.

Blocks of a row whose middle lies at depth d:
  - between the end sites, `width * d` wide: the span from the first to
    the last site column is cut into equal parts, at the cell edges nearest
    to the midpoints between sites (each site in a block of its own while
    the blocks would be narrower than the site spacing);
  - beyond the end sites, where the data see less and less, a block that
    begins x from the end site is at least OUTER_WIDTH * `width` *
    sqrt(d^2 + x^2) wide; the last one reaches the mesh edge (a remainder
    narrower than that joins it).

Count: when the blocks so drawn outnumber `fraction` of the data, `width`
and `height` are scaled up together by steps of 10 % until they do not
(the scale is kept in the plan).  A row holds at most MAX_ROW_MEDIA media,
the file at most MAX_MEDIA.

Every block is free (class 1).  A block with class 0 would keep its
starting resistivity: `BlockPlan.classes` is where a later step can fix the
blocks that the data do not see.
"""
from __future__ import annotations

import math
from dataclasses import dataclass, field

import numpy as np

from mt2d.errors import Mt2dError
from mt2d.free_format import records
from mt2d.kf2d.rows import ParameterRows
from mt2d.limits import KF2D_MEDIA, KF2D_ROW_MEDIA, KF2D_ROWS
from mt2d.prepare.mesh import Mesh

MAX_ROW_MEDIA = KF2D_ROW_MEDIA
MAX_MEDIA = KF2D_MEDIA
MAX_ROWS = KF2D_ROWS.limit
SCALE_STEP = 1.1
MAX_SCALE = 1.0e4
OUTER_WIDTH = 2.0


@dataclass(frozen=True)
class BlockOptions:
    width: float = 1.0        # block width / depth between the end sites
    height: float = 0.4       # parameter row thickness / depth of its top
    fraction: float = 0.25    # at most this many media per datum


@dataclass
class BlockPlan(ParameterRows):
    """Listed parameter rows.  Columns are 1-based kf2d element columns,
    rows 1-based earth rows, as i2mtpr gives them."""
    nerp: list[int]                  # first earth row of each parameter row
    nerpend: int                     # last earth row of the last parameter row
    columns: list[list[int]]         # ICOL(1..NPPR) and ICEND of every row
    classes: list[list[int]]         # ICLS of every medium, row by row
    options: BlockOptions
    scale: float                     # the factor applied to width and height
    ndata: int
    cells: list[list[tuple[int, int]]] = field(default_factory=list)  # common-mesh columns [c0, c1)
    igen = 0
    wfac = 1.0

    def control_records(self) -> list[str]:
        """i2mtpr records 7 to 9: the class table and the listed rows."""
        lines = ["1 1.0"]
        for nerp, cols, cls in zip(self.nerp, self.columns, self.classes):
            lines.append(f"{nerp} {len(cols) - 1}")
            lines += records([str(c) for c in cols], 20)
            lines += records([str(c) for c in cls], 40)
        lines.append(str(self.nerpend))
        return lines

    def describe(self) -> str:
        o = self.options
        s = self.scale
        scaled = "" if s == 1.0 else f", scaled by {s:.2f}"
        return (f"{self.nmed} media in {self.nprow} listed rows (earth rows {self.nerp[0]} .. "
                f"{self.nerpend}): blocks {o.width * s:.2g} x their depth wide, rows {o.height * s:.2g} "
                f"x their depth thick{scaled}, to keep to {o.fraction:g} media per datum "
                f"({self.ndata} data)")


def _row_groups(dz: np.ndarray, row_rho: np.ndarray, last: int, height: float) -> list[tuple[int, int]]:
    """0-based [first, end) earth rows of each parameter row over rows 0..last-1."""
    tops = np.concatenate([[0.0], np.cumsum(dz)])
    groups, a = [], 0
    while a < last:
        b = a + 1
        while (b < last and tops[b] - tops[a] < height * tops[a] and row_rho[b] == row_rho[a]):
            b += 1
        groups.append((a, b))
        a = b
    if len(groups) > 1:
        (a0, _), (a1, b1) = groups[-2], groups[-1]
        if tops[b1] - tops[a1] < height * tops[a1] and row_rho[a1] == row_rho[a0]:
            groups[-2:] = [(a0, b1)]
    return groups


def _nearest_edge(edges: np.ndarray, x: float, lo: int, hi: int) -> int:
    """Index of the cell edge within [lo, hi] nearest to x."""
    k = int(np.clip(np.searchsorted(edges, x), lo, hi))
    if k > lo and abs(edges[k - 1] - x) <= abs(edges[k] - x):
        k -= 1
    return k


def _inner_cuts(edges: np.ndarray, site_pos: np.ndarray, first: int, last: int, w: float) -> list[int]:
    """Cell edges that cut the span of site columns first..last-1 into
    blocks about w wide, each at the edge nearest to a midpoint between
    sites."""
    mids = 0.5 * (site_pos[:-1] + site_pos[1:])
    candidates = sorted({_nearest_edge(edges, m, first + 1, last - 1) for m in mids} - {first, last})
    span = edges[last] - edges[first]
    n = max(1, int(round(span / w)))
    if n > len(candidates):
        return candidates
    cuts = set()
    for k in range(1, n):
        x = edges[first] + k * span / n
        cuts.add(min(candidates, key=lambda c: abs(edges[c] - x)))
    return sorted(cuts)


def _outer_cuts(edges: np.ndarray, start: int, stop: int, site_x: float, d: float, w: float) -> list[int]:
    """Cell edges beyond an end site, from edge index `start` outwards to the
    mesh edge `stop` (either direction): each block at least
    w * sqrt(d^2 + x^2) wide, x its inner edge's distance from the site."""
    step = 1 if stop > start else -1
    cuts, k = [], start
    while k != stop:
        need = w * math.hypot(d, edges[k] - site_x)
        j = k + step
        while j != stop and abs(edges[j] - edges[k]) < need:
            j += step
        if j != stop and abs(edges[stop] - edges[j]) < w * math.hypot(d, edges[j] - site_x):
            j = stop
        if j != stop:
            cuts.append(j)
        k = j
    return cuts


def _row_blocks(mesh: Mesh, d: float, width: float) -> list[tuple[int, int]]:
    """Common-mesh column ranges [c0, c1) of the blocks of a row at depth d."""
    edges = mesh.left + np.concatenate([[0.0], np.cumsum(mesh.dy)])
    cols = np.sort(np.asarray(mesh.site_columns, int))
    site_pos = 0.5 * (edges[cols] + edges[cols + 1])
    first, last = int(cols[0]), int(cols[-1]) + 1
    cuts = _inner_cuts(edges, site_pos, first, last, width * d) if last - first > 1 else []
    cuts += _outer_cuts(edges, first, 0, site_pos[0], d, OUTER_WIDTH * width)
    cuts += _outer_cuts(edges, last, mesh.ny, site_pos[-1], d, OUTER_WIDTH * width)
    cuts = sorted(set(cuts) | {first, last} - {0, mesh.ny})
    bounds = [0] + cuts + [mesh.ny]
    return list(zip(bounds, bounds[1:]))


def _draw(mesh: Mesh, row_rho, last: int, options: BlockOptions, scale: float, ndata: int) -> BlockPlan:
    groups = _row_groups(mesh.dz, np.asarray(row_rho), last, options.height * scale)
    tops = np.concatenate([[0.0], np.cumsum(mesh.dz)])
    kcol = mesh.kf2d_column_starts()
    nerp, columns, classes, cells = [], [], [], []
    for a, b in groups:
        blocks = _row_blocks(mesh, 0.5 * (tops[a] + tops[b]), options.width * scale)
        nerp.append(a + 1)
        columns.append([int(kcol[c0]) for c0, _ in blocks] + [int(kcol[-1]) - 1])
        classes.append([1] * len(blocks))
        cells.append(blocks)
    return BlockPlan(nerp, groups[-1][1], columns, classes, options, scale, ndata, cells)


def plan_blocks(mesh: Mesh, row_rho, core_depth: float, ndata: int,
                options: BlockOptions = BlockOptions()) -> BlockPlan:
    """The blocks of the mesh down to `core_depth` (the earth rows whose top
    lies above it, without the basement row), at most options.fraction *
    ndata of them."""
    for name in ("width", "height", "fraction"):
        v = getattr(options, name)
        if not (v > 0.0 and math.isfinite(v)):
            raise Mt2dError(f"kf2d blocks: {name} {v:g} must be positive")
    last = int(np.searchsorted(mesh.row_tops(), core_depth, side="left"))
    last = max(1, min(mesh.nz - 1, last))
    cap = min(MAX_MEDIA, max(1, int(options.fraction * ndata)))
    scale = 1.0
    while scale <= MAX_SCALE:
        plan = _draw(mesh, row_rho, last, options, scale, ndata)
        if plan.nmed <= cap and plan.nprow <= MAX_ROWS and max(plan.media) <= MAX_ROW_MEDIA:
            return plan
        scale *= SCALE_STEP
    raise Mt2dError(f"kf2d blocks: no blocks of this mesh keep to {options.fraction:g} media per datum "
                    f"({ndata} data); give a larger --media-fraction")
