"""The model deck of kf2d: in2dmt, which mt2d prepare writes, and in2dbn,
the new deck an inversion writes (read alike).

The deck holds both modes (IDX = 1), inversion (NEXEC = 2), the common
mesh with every site column split in two and the receiver on the node
between the halves (over topography also narrow element columns beside the
steps of the ground: Mesh.kf2d_cuts), NREF = 1 (Y = 0 at the mesh's left edge), the starting
model by resistivity codes, air (code 0) above the ground over topography.
Lengths are metres here (the deck gives kilometres), resistivities ohm-m.
"""
from __future__ import annotations

import math
from dataclasses import dataclass
from pathlib import Path

import numpy as np

from mt2d.errors import Mt2dError
from mt2d.free_format import num, records
from mt2d.kf2d.rows import deck_km
from mt2d.limits import KF2D_AIR_ROWS, KF2D_CODES, KF2D_RESISTIVITIES
from mt2d.mesh import Mesh
from mt2d.records import RecordReader

DECK = "in2dmt"
CODES = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
AIR_CODE, SEA_CODE = 0, KF2D_CODES - 1   # code 61 (Z) is sea water
SEA_RHO = 1.0 / 3.333333   # ohm-m
MAX_RES = KF2D_RESISTIVITIES - 1         # resistivities a prepared deck may use (below the sea code)
NAIR_TE = KF2D_AIR_ROWS    # air rows kf2d puts above the mesh when TE is solved


@dataclass
class Deck:
    """A model deck.  Earth element rows only (the air rows kf2d adds above
    a TE mesh are not part of the deck); codes[k, j, t] is the code index
    of sub-triangle t (0 top, 1 left, 2 bottom, 3 right) of earth element
    row k and element column j."""
    path: Path
    title: str
    idx: int
    nodey: int
    nexec: int
    res: np.ndarray           # (NRES,) ohm-m
    freq: np.ndarray          # (NFREQ,) Hz
    dy: np.ndarray            # (NODEY - 1,) m
    dz: np.ndarray            # (earth rows,) m
    irc: list[int]            # receiver node columns (1-based)
    nref: int
    codes: np.ndarray         # (earth rows, NODEY - 1, 4) code indices

    @property
    def nair(self) -> int:
        return NAIR_TE if self.idx in (1, 2) else 0

    @property
    def y(self) -> np.ndarray:
        """Node column coordinates, m, 0 at column NREF."""
        y = np.concatenate(([0.0], np.cumsum(self.dy)))
        return y - y[self.nref - 1]

    @property
    def z(self) -> np.ndarray:
        """Earth node row depths, m, 0 at the surface row."""
        return np.concatenate(([0.0], np.cumsum(self.dz)))

    def resistivity(self) -> np.ndarray:
        """Ohm-m of every earth sub-triangle (NaN for air; sea water 0.3)."""
        table = np.full(len(CODES), np.nan)
        table[1:len(self.res) + 1] = self.res
        table[SEA_CODE] = SEA_RHO
        table[AIR_CODE] = np.nan
        return table[self.codes]

    def ktop(self) -> np.ndarray:
        """Per node column, the earth rows from the surface down that are air
        on both sides of the column or sea on both sides."""
        nodey, rows = self.nodey, self.codes.shape[0]
        ktop = np.zeros(nodey, dtype=int)
        for j in range(1, nodey - 1):          # inner node columns (0-based)
            n = 0
            while n < rows:
                right_of_left = self.codes[n, j - 1, 3]
                left_of_right = self.codes[n, j, 1]
                if right_of_left == left_of_right and right_of_left in (AIR_CODE, SEA_CODE):
                    n += 1
                else:
                    break
            ktop[j] = n
        if nodey >= 3:
            ktop[0], ktop[-1] = ktop[1], ktop[-2]
        return ktop


def read_deck(path: Path) -> Deck:
    r = RecordReader(path)
    title = r.record("the title").rstrip()
    idx, nodey, nodez, nres, nfreq, nexec = r.free_ints(6, "the control record")
    if nodey < 2 or nodez < 2 or nres < 0 or nfreq < 0:
        raise r.problem(f"mesh of {nodey} x {nodez} nodes, {nres} resistivities, {nfreq} frequencies")
    if nres > KF2D_RESISTIVITIES:
        raise r.problem(f"NRES = {nres} exceeds {KF2D_RESISTIVITIES}")
    res = r.free_reals(nres, "the resistivity table") if nres else np.zeros(0)
    freq = r.free_reals(nfreq, "the frequencies") if nfreq else np.zeros(0)
    dy = r.free_reals(nodey - 1, "the element column widths") * 1000.0
    dz = r.free_reals(nodez - 1, "the element row heights") * 1000.0
    (nrc,) = r.free_ints(1, "the receiver count")
    r.next -= 1    # NRC, the columns and NREF are one read
    values = r.free_ints(nrc + 2, "the receivers and NREF")
    irc, nref = values[1:-1], values[-1]
    if not 1 <= nref <= nodey or any(not 1 <= c <= nodey for c in irc):
        raise r.problem(f"receiver or reference column outside 1..{nodey}")
    if (dy <= 0).any() or (dz <= 0).any():
        raise r.problem("element widths and heights must be positive")
    codes = np.zeros((nodez - 1, nodey - 1, 4), dtype=int)
    for k in range(nodez - 1):
        for t in range(4):
            line = r.record(f"the codes of earth row {k + 1}")[:nodey - 1].ljust(nodey - 1)
            codes[k, :, t] = [max(CODES.find(c), 0) for c in line]
    used = np.unique(codes)
    undefined = [CODES[i] for i in used if i not in (AIR_CODE, SEA_CODE) and i > nres]
    if undefined:
        raise r.problem(f"code(s) {' '.join(undefined)} above the {nres} resistivities of the table")
    return Deck(Path(path), title, idx, nodey, nexec, res, freq, dy, dz, irc, nref, codes)




def deck_lines(mesh: Mesh, cells, periods, title: str) -> list[str]:
    """The deck with the resistivity cells[j, i] in row j of column i of the
    common mesh (a row_rho[j] for every column when given one value per
    row); NaN cells are air (code 0) above the ground."""
    cells = mesh.cell_table(cells)
    air = np.isnan(cells)
    table = sorted(set(cells[~air].tolist()))
    if len(table) > MAX_RES:
        raise Mt2dError(f"the starting model has {len(table)} resistivities; "
                        f"a kf2d deck holds at most {MAX_RES}")
    widths = mesh.kf2d_widths()
    nodey = len(widths) + 1
    receivers = [int(r) for r in mesh.kf2d_receivers()]
    # The data blocks follow the receivers: both go along the profile.
    if receivers != sorted(receivers):
        raise Mt2dError("the sites must be in the order of their distances along the profile")
    lines = [title[:80]]
    lines.append(f"1 {nodey} {mesh.kf2d_nodez} {len(table)} {len(periods)} 2")
    lines += records(num(r) for r in table)
    lines += records(num(1.0 / t) for t in periods)
    lines += records(deck_km(w) for w in widths)
    lines += records(deck_km(t) for t in mesh.dz)
    lines += records(str(v) for v in [len(receivers)] + receivers + [1])
    code = {r: CODES[k + 1] for k, r in enumerate(table)}
    element_cols = mesh.kf2d_columns()
    for row in cells:
        text = "".join(CODES[0] if math.isnan(row[i]) else code[row[i]] for i in element_cols)
        lines += [text] * 4
    return lines
