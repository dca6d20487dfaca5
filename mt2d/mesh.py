"""The cells of a model shared by both programs: vqn2di's columns and rows,
and kf2d's element columns derived from them (every site column split in
two, the receiver on the node between the halves, and further cuts beside
the steps of the ground).  mt2d.prepare.mesh builds a Mesh from the sites
and periods; the format modules of both programs write and read it.
"""
from __future__ import annotations

from dataclasses import dataclass

import numpy as np


@dataclass
class Mesh:
    dy: np.ndarray            # column widths (m), left to right
    dz: np.ndarray            # row thicknesses (m), surface down; the last is the basement row
    left: float               # profile distance of the left edge (m)
    site_columns: np.ndarray  # 0-based column of each site, in the order the distances were given
    air_rows: np.ndarray | None = None  # rows of air above the ground in each column; None: flat
    # Further kf2d node columns inside each column, as fractions of its width
    # (the topography's narrow elements beside a step of the ground); empty: none.
    kf2d_extra_cuts: tuple = ()

    @property
    def ny(self) -> int:
        return len(self.dy)

    @property
    def nz(self) -> int:
        return len(self.dz)

    def column_centres(self) -> np.ndarray:
        edges = self.left + np.concatenate([[0.0], np.cumsum(self.dy)])
        return 0.5 * (edges[:-1] + edges[1:])

    def row_tops(self) -> np.ndarray:
        return np.concatenate([[0.0], np.cumsum(self.dz)[:-1]])

    def cell_table(self, cells) -> np.ndarray:
        """cells as an (nz, ny) table: one value per row is spread over the row."""
        cells = np.asarray(cells, float)
        if cells.ndim == 1:
            cells = np.repeat(cells[:, None], self.ny, axis=1)
        return cells

    # kf2d: every site column split into two element columns, and any further
    # cuts of kf2d_extra_cuts.
    def kf2d_cuts(self) -> list[tuple[float, ...]]:
        """The inner kf2d node columns of each column as fractions of its
        width, in increasing order: 0.5 in a site column (its receiver)."""
        sites = set(int(c) for c in self.site_columns)
        out = []
        for i in range(self.ny):
            cuts = {0.5} if i in sites else set()
            extra = self.kf2d_extra_cuts[i] if self.kf2d_extra_cuts else ()
            cuts |= {float(f) for f in extra if 0.0 < f < 1.0 and abs(f - 0.5) > 1e-6}
            out.append(tuple(sorted(cuts)))
        return out

    def kf2d_columns(self) -> np.ndarray:
        """The column of every kf2d element column, left to right."""
        return np.repeat(np.arange(self.ny), [len(c) + 1 for c in self.kf2d_cuts()])

    def kf2d_column_starts(self) -> np.ndarray:
        """1-based kf2d element column at the left edge of each column, and
        one past the last."""
        return np.concatenate([[1], 1 + np.cumsum([len(c) + 1 for c in self.kf2d_cuts()])])

    def kf2d_widths(self) -> np.ndarray:
        out = []
        for w, cuts in zip(self.dy, self.kf2d_cuts()):
            out += list(w * np.diff(np.concatenate([[0.0], cuts, [1.0]])))
        return np.array(out)

    def kf2d_receivers(self) -> np.ndarray:
        """1-based node column of each site's receiver, in the sites' order."""
        cuts = self.kf2d_cuts()
        first = self.kf2d_column_starts()  # also the node column at each column's left edge
        return np.array([int(first[c]) + 1 + cuts[c].index(0.5) for c in map(int, self.site_columns)])

    @property
    def kf2d_nodey(self) -> int:
        return len(self.kf2d_columns()) + 1

    @property
    def kf2d_nodez(self) -> int:
        """Node rows of the deck (without kf2d's 10 air rows)."""
        return self.nz + 1
