"""The input folder of kf2d: the deck (deck.py), the control file
(control.py) and the data (data.py), written together."""
from __future__ import annotations

from pathlib import Path

from mt2d.impedance import ModeData, TipperData
from mt2d.kf2d.blocks import BlockPlan
from mt2d.kf2d.control import CONTROL, Settings, control_lines
from mt2d.kf2d.data import DATA, data_lines
from mt2d.kf2d.deck import DECK, deck_lines
from mt2d.kf2d.rows import RowPlan
from mt2d.mesh import Mesh

__all__ = ["Settings", "write_all"]


def write_all(folder: Path, mesh: Mesh, cells, periods, names, te: ModeData, tm: ModeData,
              ty: TipperData, plan: RowPlan | BlockPlan, settings: Settings, title: str) -> list[str]:
    folder = Path(folder)
    files = {
        DECK: deck_lines(mesh, cells, periods, title),
        CONTROL: control_lines(plan, len(names), len(periods), settings),
        DATA: data_lines(names, periods, te, tm, ty),
    }
    for name, lines in files.items():
        (folder / name).write_text("\n".join(lines) + "\n")
    return list(files)
