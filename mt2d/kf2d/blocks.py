"""kf2d's media as blocks that grow with depth and with distance beyond the
end sites, listed in i2mtpr (IGEN = 0).

kf2d inverts for one resistivity per medium, damped towards the start but
not smoothed, so it needs media that the data can tell apart.  The blocks
are rectangles of whole cells of the common mesh (a site column's two
element columns never part), so every block is a set of whole elements of
kf2d's mesh and of whole cells of vqn2di's grid.

Depth is measured below the ground, not below the top of the mesh: over
topography the rows of relief above the lowest site are air in some
columns and the ground's first metres in others, and a rule that took
them for depth would cut the relief into slivers one row thick.

Parameter rows, from the top of the ground down to the core depth: a row
takes mesh rows until it is at least `height` times as deep as its top
lies below the ground of the nearest site above it (the lowest site whose
ground is at or above the row's top: for that site the row is shallowest),
and at least `thinnest` times the skin depth at the shortest period thick
(thinner layers are beyond what the shortest period resolves); one mesh
row at least.  On a flat mesh a row also ends where the starting model
changes, so that no block straddles a layer of a layered start.  A last
row thinner than the rule joins the one above it.

Blocks of a row whose middle lies at depth d below the median ground of the
sites:
  - between the end sites, `width * d` wide: the span from the first to
    the last site column is cut into equal parts, at the cell edges nearest
    to the midpoints between sites (each site in a block of its own while
    the blocks would be narrower than the site spacing);
  - beyond the end sites, where the data see less and less, a block that
    begins x from the end site is at least OUTER_WIDTH * `width` *
    sqrt(d^2 + x^2) wide; the last one reaches the mesh edge (a remainder
    narrower than that joins it);
  - a block with no ground (air above the relief of its columns) joins a
    neighbour that has ground: kf2d would hold it at the air's resistivity,
    and it is no medium of the ground.

Count: when the blocks so drawn outnumber `fraction` of the data, the rows
are made thicker first (`height` and `thinnest` scaled up by steps of 10 %,
to MAX_HEIGHT_SCALE times), since the data resolve depth more coarsely than
position along the line; only then are the blocks made wider as well.
(Widening only up to a part of the line, to keep the deep blocks at their
depth's width, slowed kf2d's convergence on a real survey: the rms after
20 updates 3.4 instead of 2.6.)  The scales are kept in the plan.  A row holds at most MAX_ROW_MEDIA media, the
file at most MAX_MEDIA.

Every block is free (class 1).  A block with class 0 keeps its starting
resistivity: `BlockPlan.classes` is where a later step can fix the blocks
that the data do not see.
"""
from __future__ import annotations

import math
from dataclasses import dataclass, field

import numpy as np

from mt2d.errors import Mt2dError
from mt2d.free_format import records
from mt2d.kf2d.rows import ParameterRows
from mt2d.limits import KF2D_MEDIA, KF2D_ROW_MEDIA, KF2D_ROWS
from mt2d.mesh import Mesh

MAX_ROW_MEDIA = KF2D_ROW_MEDIA
MAX_MEDIA = KF2D_MEDIA
MAX_ROWS = KF2D_ROWS.limit
SCALE_STEP = 1.1
MAX_HEIGHT_SCALE = 2.5
MAX_SCALE = 1.0e4
OUTER_WIDTH = 2.0


@dataclass(frozen=True)
class BlockOptions:
    width: float = 1.0        # block width / depth between the end sites
    height: float = 0.4       # parameter row thickness / depth of its top
    fraction: float = 0.25    # at most this many media per datum
    thinnest: float = 0.5     # thinnest parameter row / skin depth at the shortest period


@dataclass
class BlockPlan(ParameterRows):
    """Listed parameter rows.  Columns are 1-based kf2d element columns,
    rows 1-based earth rows, as i2mtpr gives them."""
    nerp: list[int]                  # first earth row of each parameter row
    nerpend: int                     # last earth row of the last parameter row
    columns: list[list[int]]         # ICOL(1..NPPR) and ICEND of every row
    classes: list[list[int]]         # ICLS of every medium, row by row
    options: BlockOptions
    scale: float                     # the factor applied to height and thinnest
    ndata: int
    cells: list[list[tuple[int, int]]] = field(default_factory=list)  # common-mesh columns [c0, c1)
    width_scale: float = 1.0         # the factor applied to width
    thinnest_m: float = 0.0          # m, the thinnest row asked for (0: one mesh row)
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

    @property
    def fixed(self) -> int:
        """Media held at their starting resistivity (class 0)."""
        return sum(k == 0 for row in self.classes for k in row)

    def describe(self) -> str:
        o = self.options
        scaled = []
        if self.scale != 1.0:
            scaled.append(f"rows scaled by {self.scale:.2f}")
        if self.width_scale != 1.0:
            scaled.append(f"widths by {self.width_scale:.2f}")
        why = (f" ({', '.join(scaled)} to keep to {o.fraction:g} media per datum)" if scaled else
               f" (within {o.fraction:g} media per datum)")
        thinnest = f", at least {self.thinnest_m:.3g} m" if self.thinnest_m > 0 else ""
        fixed = (f"{self.nmed - self.fixed} inverted, {self.fixed} fixed at their start" if self.fixed
                 else f"{self.nmed} inverted")
        return (f"{self.nmed} media ({fixed}; {self.ndata} data) in {self.nprow} listed rows "
                f"(earth rows {self.nerp[0]} .. {self.nerpend}): blocks {o.width * self.width_scale:.2g} x "
                f"their depth below the ground wide, rows {o.height * self.scale:.2g} x their depth "
                f"thick{thinnest}{why}")


@dataclass(frozen=True)
class _Ground:
    """Depth (m below the top of the mesh) of the ground of every column and
    of every site, and the edges of the rows."""
    tops: np.ndarray             # (nz + 1,) row edges
    column: np.ndarray           # (ny,) depth of the column's ground
    air: np.ndarray              # (ny,) air rows of the column
    sites: np.ndarray            # depth of each site's ground

    @classmethod
    def of(cls, mesh: Mesh) -> "_Ground":
        tops = np.concatenate([[0.0], np.cumsum(mesh.dz)])
        air = np.asarray(mesh.air_rows if mesh.air_rows is not None else np.zeros(mesh.ny), int)
        column = tops[np.minimum(air, mesh.nz)]
        return cls(tops, column, air, column[np.asarray(mesh.site_columns, int)])

    def below_nearest_site(self, z: float) -> float:
        """How deep z lies below the ground of the lowest site at or above it
        (0 above every site)."""
        above = self.sites[self.sites <= z + 1e-6]
        return float(z - above.max()) if above.size else 0.0


def _row_groups(ground: _Ground, row_rho, last: int, height: float, thinnest: float) -> list[tuple[int, int]]:
    """0-based [first, end) earth rows of each parameter row over rows
    0..last-1 (row_rho None: no layers to keep whole)."""
    tops = ground.tops

    def need(a: int) -> float:
        return max(thinnest, height * ground.below_nearest_site(tops[a]))

    def same(a: int, b: int) -> bool:
        return row_rho is None or row_rho[b] == row_rho[a]

    groups, a = [], 0
    while a < last:
        b = a + 1
        while b < last and tops[b] - tops[a] < need(a) and same(a, b):
            b += 1
        groups.append((a, b))
        a = b
    if len(groups) > 1:
        (a0, _), (a1, b1) = groups[-2], groups[-1]
        if tops[b1] - tops[a1] < need(a1) and same(a0, a1):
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
    if n > len(candidates) or (len(site_pos) > 1 and w < np.diff(site_pos).min()):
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


def _with_ground(blocks: list[tuple[int, int]], air: np.ndarray, end: int) -> list[tuple[int, int]]:
    """The blocks of a row of earth rows [.., end) with every block that has
    no ground there joined to the next block (the last to the one before)."""
    has = [bool((air[c0:c1] < end).any()) for c0, c1 in blocks]
    out: list[list[int]] = []
    pending = None
    for (c0, c1), ground in zip(blocks, has):
        if not ground:
            pending = c0 if pending is None else pending
            continue
        out.append([c0 if pending is None else pending, c1])
        pending = None
    if pending is not None and out:
        out[-1][1] = blocks[-1][1]
    return [tuple(b) for b in out] if out else [(blocks[0][0], blocks[-1][1])]


def _draw(mesh: Mesh, ground: _Ground, row_rho, last: int, options: BlockOptions, scale: float,
          width_scale: float, thinnest: float, ndata: int) -> BlockPlan:
    groups = _row_groups(ground, row_rho, last, options.height * scale, thinnest * scale)
    tops = ground.tops
    reference = float(np.median(ground.sites))
    kcol = mesh.kf2d_column_starts()
    nerp, columns, classes, cells = [], [], [], []
    for a, b in groups:
        d = max(0.5 * (tops[a] + tops[b]) - reference, 0.5 * (tops[b] - tops[a]))
        blocks = _with_ground(_row_blocks(mesh, d, options.width * width_scale), ground.air, b)
        nerp.append(a + 1)
        columns.append([int(kcol[c0]) for c0, _ in blocks] + [int(kcol[-1]) - 1])
        classes.append([1] * len(blocks))
        cells.append(blocks)
    return BlockPlan(nerp, groups[-1][1], columns, classes, options, scale, ndata, cells, width_scale,
                     thinnest * scale)


def scale_steps():
    """(row scale, width scale) in the order plan_blocks tries them: the
    rows thicker first, then the blocks wider as well."""
    s = 1.0
    while s <= MAX_HEIGHT_SCALE * (1 + 1e-9):
        yield s, 1.0
        s *= SCALE_STEP
    w = SCALE_STEP
    while w <= MAX_SCALE:
        yield MAX_HEIGHT_SCALE, w
        w *= SCALE_STEP


def draw_blocks(mesh: Mesh, row_rho, core_depth: float, ndata: int, options: BlockOptions,
                shortest_skin_depth: float, step: tuple[float, float]) -> BlockPlan:
    """The blocks of one step of scale_steps (whatever their count)."""
    for name in ("width", "height", "fraction"):
        v = getattr(options, name)
        if not (v > 0.0 and math.isfinite(v)):
            raise Mt2dError(f"kf2d blocks: {name} {v:g} must be positive")
    last = int(np.searchsorted(mesh.row_tops(), core_depth, side="left"))
    last = max(1, min(mesh.nz - 1, last))
    thinnest = max(0.0, options.thinnest * shortest_skin_depth)
    rho = None if row_rho is None else np.asarray(row_rho)
    scale, width_scale = step
    return _draw(mesh, _Ground.of(mesh), rho, last, options, scale, width_scale, thinnest, ndata)


def keeps(plan: BlockPlan, options: BlockOptions) -> bool:
    """Whether a plan keeps to its share of the data and kf2d's limits."""
    cap = min(MAX_MEDIA, max(1, int(options.fraction * plan.ndata)))
    return plan.nmed <= cap and plan.nprow <= MAX_ROWS and max(plan.media) <= MAX_ROW_MEDIA


def plan_blocks(mesh: Mesh, row_rho, core_depth: float, ndata: int,
                options: BlockOptions = BlockOptions(), shortest_skin_depth: float = 0.0) -> BlockPlan:
    """The blocks of the mesh down to `core_depth` (the earth rows whose top
    lies above it, without the basement row), at most options.fraction *
    ndata of them: those of the first step of scale_steps that keeps to
    it.  row_rho: the starting resistivity of every row of a flat mesh
    (None: rows need not follow the start)."""
    for step in scale_steps():
        plan = draw_blocks(mesh, row_rho, core_depth, ndata, options, shortest_skin_depth, step)
        if keeps(plan, options):
            return plan
    raise Mt2dError(f"kf2d blocks: no blocks of this mesh keep to {options.fraction:g} media per datum "
                    f"({ndata} data); give a larger --media-fraction")
