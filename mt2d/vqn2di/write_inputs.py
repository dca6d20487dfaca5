"""The input files of vqn2di, in its conventions.

  model.mod      the starting model on the common mesh, resistivities by
                 blocks; over topography the cells above each column's
                 surface row are air (AIR_RHO), else every surface row is 1
  tm.dat, te.dat one record per site and period: period (s), (apparent
                 resistivity, phase), relative error of the apparent
                 resistivity, phase error in radians
  vqn2di_params  mode b, the settings, and the station mapping records
                 (the column of every site, TM then TE) when the number of
                 sites differs from the number of columns

vqn2di works with exp(-iwt): its phases are the negatives of the
first-quadrant phases (-45 degrees over a uniform earth, both modes).  A
site's missing data are left out of its period list.  vqn2di raises the
relative error of the apparent resistivity to its floor and the phase
error to half of it; with a floor of 2 f for a Z floor f both floors agree
with the one applied here (2 f and f).
"""
from __future__ import annotations

import math
from dataclasses import dataclass
from pathlib import Path

import numpy as np

from mt2d.errors import Mt2dError
from mt2d.free_format import num, records
from mt2d.impedance import ModeData, phase_error_rad, rho_relative_error
from mt2d.prepare.mesh import Mesh

MODEL, TM_FILE, TE_FILE, PARAMS = "model.mod", "tm.dat", "te.dat", "vqn2di_params"
BLOCKS = 18           # the block table of a model file has 18 entries
AIR_RHO = 1.0e6       # ohm-m of the cells above the ground, as vqn2di's own TE air


@dataclass(frozen=True)
class Settings:
    maxit: int = 20
    target_rms: float = 1.0
    tau: float = 3.0
    damp: float = 1.0
    z_floor: float = 0.05      # relative error floor of Z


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


def data_lines(periods, data: ModeData) -> list[str]:
    """A TM or TE data file: every site's present data, periods ascending."""
    lines = [str(data.rho.shape[0])]
    e1 = rho_relative_error(data.rel)
    e2 = phase_error_rad(data.rel)
    for s in range(data.rho.shape[0]):
        have = np.flatnonzero(data.present[s])
        lines.append(f"{len(have)} 1.0")
        for q in have:
            lines.append(f"{num(periods[q])} ({num(data.rho[s, q])},{num(-data.phase[s, q])}) "
                         f"{num(e1[s, q])} {num(e2[s, q])}")
    return lines


def params_lines(settings: Settings, mesh: Mesh) -> list[str]:
    floor_percent = 100.0 * 2.0 * settings.z_floor
    lines = ["b", MODEL, str(settings.maxit), TM_FILE, TE_FILE, num(settings.target_rms),
             num(settings.tau), num(settings.damp), num(floor_percent), num(floor_percent), "n", "l"]
    nsite = len(mesh.site_columns)
    if nsite != mesh.ny:
        columns = [str(int(c) + 1) for c in mesh.site_columns]
        lines += columns + columns  # TM mapping, then TE mapping
    return lines


def write_all(folder: Path, mesh: Mesh, cells, start_description: str, periods,
              te: ModeData, tm: ModeData, settings: Settings) -> list[str]:
    """Writes the four inputs into folder; returns their names."""
    folder = Path(folder)
    files = {
        MODEL: model_lines(mesh, cells, start_description),
        TM_FILE: data_lines(periods, tm),
        TE_FILE: data_lines(periods, te),
        PARAMS: params_lines(settings, mesh),
    }
    for name, lines in files.items():
        (folder / name).write_text("\n".join(lines) + "\n")
    return list(files)
