"""The input folder of vqn2di: the model file (model.py), the TM and TE
data files (data.py) and vqn2di_params (params.py), written together."""
from __future__ import annotations

from pathlib import Path

from mt2d.impedance import ModeData
from mt2d.prepare.mesh import Mesh
from mt2d.vqn2di.data import data_lines
from mt2d.vqn2di.model import model_lines
from mt2d.vqn2di.params import MODEL, PARAMS, TE_FILE, TM_FILE, Settings, params_lines

__all__ = ["Settings", "write_all"]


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
