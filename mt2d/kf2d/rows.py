"""kf2d's generated parameter rows (IGEN = 1): the first row and the row
starts that kf2d widens into media, chosen so that kf2d accepts them.

The first parameter row has one medium per column of the common mesh (a
site column's two element columns form one medium), from the mesh's left
edge to its right edge (ICMIN = 1, ICMAX = NODEY).  Parameter rows cover
two mesh rows each, and a new one starts wherever the starting model
changes from one mesh row to the next, so that no medium straddles a layer
of a layered start (kf2d starts each medium at the mean of its cells).
They reach down to the bottom of the core rows (one skin depth at the
longest period); the padding rows below keep their starting values.

kf2d widens the media of each deeper row to about WFAC times the row's
depth.  Deep rows over a short line end with so few media that the
staggering can no longer keep one on either side of the middle, and kf2d
refuses such a control file; `plan_rows` follows kf2d's generation (in
single precision, as kf2d does) and stops the rows above the first one
kf2d would refuse.
"""
from __future__ import annotations

import math
from dataclasses import dataclass, field

import numpy as np

from mt2d.free_format import num, records
from mt2d.mesh import Mesh

f32 = np.float32
ROWS_PER_PARAMETER_ROW = 2


class ParameterRows:
    """What any set of parameter rows tells: NERP of every row, NERPEND and
    ICOL(1..NPPR), ICEND of every row (in `columns`)."""
    nerp: list[int]
    nerpend: int
    columns: list[list[int]]

    @property
    def nprow(self) -> int:
        return len(self.nerp)

    @property
    def media(self) -> list[int]:
        return [len(c) - 1 for c in self.columns]

    @property
    def nmed(self) -> int:
        return sum(self.media)

    def row_ranges(self) -> list[tuple[int, int]]:
        """First and last earth row of each parameter row."""
        ends = [n - 1 for n in self.nerp[1:]] + [self.nerpend]
        return list(zip(self.nerp, ends))

    def groundless(self, mesh: Mesh) -> int:
        """Media whose rectangle holds no ground (air over topography):
        kf2d holds them at the air's resistivity; they are no parameters."""
        if mesh.air_rows is None or not self.columns:
            return 0
        column = mesh.kf2d_columns()            # common-mesh column of each element column
        air = np.asarray(mesh.air_rows)
        count = 0
        for (first, last), cols in zip(self.row_ranges(), self.columns):
            starts = list(cols[:-1]) + [cols[-1] + 1]
            for c0, c1 in zip(starts, starts[1:]):
                under = air[np.unique(column[c0 - 1:c1 - 1])]
                count += int(not (under < last).any())
        return count


@dataclass
class RowPlan(ParameterRows):
    nerp: list[int]            # first earth row of each parameter row (1-based)
    nerpend: int               # last earth row of the last parameter row
    first_cols: list[int]      # ICOL(1..NPPR(1), 1)
    icend1: int                # ICEND(1)
    icmin: int
    icmax: int
    wfac: float
    # ICOL(1..NPPR) and ICEND of every row, as kf2d generates them.
    columns: list[list[int]] = field(default_factory=list)

    igen = 1

    def control_records(self) -> list[str]:
        """i2mtpr's generation records: the first row and the row starts."""
        lines = [f"{self.nerp[0]} {len(self.first_cols)} {self.icmin} {self.icmax}"]
        lines += records([str(c) for c in self.first_cols] + [str(self.icend1)], 20)
        lines += [str(n) for n in self.nerp[1:]]
        return lines + [str(self.nerpend)]


class _Refused(Exception):
    """kf2d would refuse to generate parameter row `row`."""

    def __init__(self, row: int):
        super().__init__(row)
        self.row = row


def deck_km(metres: float) -> str:
    """A length of the deck in km, as written to in2dmt."""
    return num(metres / 1000.0)


def node_y(widths_m: np.ndarray) -> np.ndarray:
    """Y(1..NODEY) in single precision as kf2d forms it from the deck's km
    widths (index 0 unused)."""
    y = [f32(0.0), f32(0.0)]
    for w in widths_m:
        dy = f32(f32(float(deck_km(w))) * f32(1000.0))
        y.append(f32(y[-1] + dy))
    return np.array(y, dtype=f32)


def row_tops(dz_m: np.ndarray) -> np.ndarray:
    """Depth of the top of earth row r (index r, 1-based) in single precision."""
    z = [f32(0.0), f32(0.0)]
    for t in dz_m:
        d = f32(f32(float(deck_km(t))) * f32(1000.0))
        z.append(f32(z[-1] + d))
    return np.array(z, dtype=f32)


def _generate(Y, Z, irc, nodey, plan: RowPlan) -> list[int]:
    """kf2d's row generation; returns ICOL(1..NPPR) and ICEND of every row
    or raises _Refused."""
    wfac = f32(plan.wfac)
    icmin, icmax = plan.icmin, plan.icmax
    ymid = f32((Y[irc[-1]] + Y[irc[0]]) * f32(0.5))
    prev = list(plan.first_cols) + [plan.icend1 + 1]
    rows = [list(plan.first_cols) + [plan.icend1]]
    sgn = -1
    for ib in range(2, plan.nprow + 1):
        n = len(prev) - 1
        d0 = Z[plan.nerp[ib - 1]]
        col = [0] + prev + [0, 0]  # 1-based ICOL(1..n+1)
        imid = 1
        for i in range(1, n + 2):
            if Y[col[i]] <= ymid:
                imid = i
        imid += sgn
        sgn = -sgn
        if imid < 2 or imid > n:
            raise _Refused(ib)

        def threshold(beyond, yrc, edge):
            d = d0
            if beyond:
                dy = f32(yrc - Y[edge])
                d = f32(math.sqrt(f32(d0 * d0 + dy * dy)))
            return f32(d * wfac)

        nld = 1
        for i in range(imid - 1, 0, -1):
            c0 = min(col[i], col[i + 1])
            if c0 <= icmin:
                col[i] = icmin
                break
            w = threshold(col[i + 1] < irc[0], Y[irc[0]], col[i + 1])
            klc, stop = c0, False
            for _ in range(c0):
                if f32(Y[col[i + 1]] - Y[klc]) < w:
                    klc -= 1
                    if klc == icmin:
                        col[i], stop = icmin, True
                        break
            if stop:
                break
            col[i] = klc
            if nld == imid - 1:
                break
            nld += 1
        ndrop = imid - 1 - nld
        for i in range(1, n + 2 - ndrop):
            col[i] = col[i + ndrop]
        nrd = 1
        i = nld + 1
        for _ in range(n - imid + 1):
            c1 = max(col[i], col[i + 1])
            if c1 >= icmax:
                col[i + 1] = icmax
                break
            w = threshold(col[i] > irc[-1], Y[irc[-1]], col[i])
            krc, stop = c1, False
            for _ in range(nodey + 1 - c1):
                if f32(Y[krc] - Y[col[i]]) < w:
                    krc += 1
                    if krc == icmax:
                        col[i + 1], stop = icmax, True
                        break
            if stop:
                break
            col[i + 1] = krc
            if nrd == n + 1 - imid:
                break
            nrd += 1
            i += 1
        nppr = nld + nrd
        if col[1] > prev[0]:
            col[1] = prev[0]
        if col[nppr + 1] < prev[-1]:
            col[nppr + 1] = prev[-1]
        starts, end = col[1:nppr + 1], col[nppr + 1] - 1
        ncol = nodey - 1
        if (any(c < 1 or c > ncol for c in starts) or any(b <= a for a, b in zip(starts, starts[1:]))
                or end < starts[-1] or end > ncol):
            raise _Refused(ib)
        prev = starts + [end + 1]
        rows.append(starts + [end])
    return rows


def _row_starts(row_rho: np.ndarray, last_row: int) -> list[int]:
    """Parameter row starts over earth rows 1..last_row."""
    starts = [1]
    for r in range(2, last_row + 1):
        if r - starts[-1] >= ROWS_PER_PARAMETER_ROW or row_rho[r - 1] != row_rho[r - 2]:
            starts.append(r)
    return starts


def plan_rows(mesh: Mesh, row_rho, core_depth: float, wfac: float = 1.0) -> RowPlan:
    """The generated rows of the mesh: as many parameter rows down to
    `core_depth` as kf2d generates without refusing."""
    widths = mesh.kf2d_widths()
    nodey = mesh.kf2d_nodey
    Y = node_y(widths)
    Z = row_tops(mesh.dz)
    irc = [int(r) for r in sorted(mesh.kf2d_receivers())]
    # First row: one medium per mesh column.
    first = [int(c) for c in mesh.kf2d_column_starts()[:-1]]
    # Earth rows whose top lies above the core depth, without the basement row.
    last = int(np.searchsorted(mesh.row_tops(), core_depth, side="left"))
    last = max(1, min(mesh.nz - 1, last))
    starts = _row_starts(np.asarray(row_rho), last)
    while True:
        plan = RowPlan(list(starts), last, first, nodey - 1, 1, nodey, wfac)
        try:
            plan.columns = _generate(Y, Z, irc, nodey, plan)
            return plan
        except _Refused as refused:
            # Keep the rows above the one kf2d would refuse.
            last = starts[refused.row - 1] - 1
            starts = starts[:refused.row - 1]
