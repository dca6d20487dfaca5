"""The input folder of vqn2di: the model file (model.py), the TM and TE
data files (data.py) and vqn2di_params (params.py), written together, the
tipper file (tipper.py) when the tipper is to be inverted, and the sites'
names (site_names.py) when they are given."""
from __future__ import annotations

from pathlib import Path

import numpy as np

from mt2d.impedance import ModeData, TipperData
from mt2d.mesh import Mesh
from mt2d.vqn2di.data import data_lines
from mt2d.vqn2di.model import model_lines
from mt2d.vqn2di.params import MODEL, PARAMS, TE_FILE, TM_FILE, Settings, params_lines
from mt2d.vqn2di.site_names import SITE_NAMES, site_name_lines
from mt2d.vqn2di.tipper import TIPPER_FILE, tipper_lines

__all__ = ["Settings", "write_all", "tipper_listed"]


def tipper_listed(te: ModeData, tm: ModeData, ty: TipperData) -> np.ndarray:
    """The periods of each site the tipper file lists: those te.dat lists
    for the site and those with a tipper datum, of the periods the run
    knows (a datum of either mode at some site there)."""
    known = (te.present | tm.present).any(axis=0)
    return (te.present | ty.present) & known[None, :]


def write_all(folder: Path, mesh: Mesh, cells, start_description: str, periods,
              te: ModeData, tm: ModeData, settings: Settings,
              tipper: TipperData | None = None, tipper_floor: float = 0.0,
              names: list[str] | None = None) -> list[str]:
    """Writes the four inputs into folder, the tipper file when a tipper is
    given (tipper_floor stands as the error of its missing values) and
    site_names.txt when the sites' names are; returns their names."""
    folder = Path(folder)
    files = {
        MODEL: model_lines(mesh, cells, start_description),
        TM_FILE: data_lines(periods, tm),
        TE_FILE: data_lines(periods, te),
        PARAMS: params_lines(settings, mesh),
    }
    if tipper is not None:
        files[TIPPER_FILE] = tipper_lines(periods, np.asarray(mesh.site_columns) + 1, tipper,
                                          tipper_listed(te, tm, tipper), tipper_floor)
    if names is not None:
        files[SITE_NAMES] = site_name_lines(np.asarray(mesh.site_columns) + 1, names)
    for name, lines in files.items():
        (folder / name).write_text("\n".join(lines) + "\n")
    return list(files)
