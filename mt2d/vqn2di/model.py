"""The model file of vqn2di.  mt2d prepare writes the starting model on
the common mesh with resistivities by blocks; over topography the cells
above each column's surface row are air (AIR_RHO), else every surface row
is 1.  The reader takes both forms (log10 values, or block numbers and the
block table).
"""
from __future__ import annotations

import math
from dataclasses import dataclass
from pathlib import Path

import numpy as np

from mt2d.errors import FileProblem, Mt2dError
from mt2d.free_format import num, records
from mt2d.limits import VQN2DI_AIR_ROWS, VQN2DI_BLOCK_TABLE
from mt2d.mesh import Mesh
from mt2d.records import RecordReader

BLOCKS = BLOCK_TABLE = VQN2DI_BLOCK_TABLE   # the block table of a model file
NAIR = VQN2DI_AIR_ROWS   # air rows the TE model puts above the earth
AIR_RHO = 1.0e6       # ohm-m of the cells above the ground, as vqn2di's own TE air


def model_lines(mesh: Mesh, cells, description: str) -> list[str]:
    """A model file with the resistivity cells[j, i] in row j, column i (a
    row_rho[j] for every column when given one value per row); NaN cells
    are air above the ground, each column's surface row the first below
    them."""
    cells = mesh.cell_table(cells)
    air = np.isnan(cells)
    table = sorted(set(cells[~air].tolist()))
    entries = table + ([AIR_RHO] if air.any() else [])
    if len(entries) > BLOCKS:
        raise Mt2dError(f"the starting model has {len(table)} resistivities{' and air' if air.any() else ''}; "
                        f"a vqn2di model file by blocks holds at most {BLOCKS}")
    block = {r: str(b) for b, r in enumerate(table)}
    lines = [f"{mesh.ny} {mesh.nz}"]
    lines += records(num(d) for d in mesh.dy)
    lines += records(num(d) for d in mesh.dz)
    lines.append("0")
    for row in cells:
        lines += records([str(len(table)) if math.isnan(r) else block[r] for r in row.tolist()], 40)
    lines += records(num(r) for r in entries + [entries[-1]] * (BLOCKS - len(entries)))
    lines += ["mt2d prepare: starting model", description[:100], "surface row of every column:"]
    itop = air.sum(axis=0) + 1
    lines += records([str(int(t)) for t in itop], 40)
    return lines


@dataclass
class Model:
    ny: int
    nz: int
    dy: np.ndarray            # (ny,) m
    dz: np.ndarray            # (nz,) m
    rho: np.ndarray           # (nz, ny) ohm-m
    itop: np.ndarray          # (ny,) surface row of each column, 1-based
    iflag: int


def read_model(path: Path) -> Model:
    """The model file, both forms (log10 values in groups of 15 columns, or
    block numbers and the block table)."""
    r = RecordReader(path)
    ny, nz = r.free_ints(2, "ny and nz")
    if ny < 1 or nz < 1:
        raise r.problem(f"model size ny = {ny}, nz = {nz}")
    dy = r.free_reals(ny, "the column widths")
    dz = r.free_reals(nz, "the row thicknesses")
    (iflag,) = r.free_ints(1, "iflag")
    rho = np.zeros((nz, ny))
    if iflag != 0:
        for first in range(0, ny, 15):
            cols = range(first, min(first + 15, ny))
            for j in range(nz):
                rho[j, cols.start:cols.stop] = 10.0 ** r.free_reals(len(cols), f"row {j + 1} of the model")
    else:
        blocks = np.array([r.free_ints(ny, f"the block numbers of row {j + 1}") for j in range(nz)])
        table = r.free_reals(BLOCK_TABLE, "the block table")
        if blocks.min() < 0 or blocks.max() >= BLOCK_TABLE:
            raise r.problem(f"block number outside 0..{BLOCK_TABLE - 1}")
        rho = table[blocks]
    for _ in range(3):
        r.record("the three comment records")
    itop = np.array(r.free_ints(ny, "itop"))
    if (itop < 1).any() or (itop > nz + 1).any():
        raise r.problem(f"itop outside 1..{nz + 1}")
    if not ((dy > 0).all() and (dz[:-1] > 0).all() and (rho > 0).all()):
        raise FileProblem(r.path, "widths, thicknesses and resistivities must be positive")
    return Model(ny, nz, dy, dz, rho, itop, iflag)
