"""The settings file of vqn2di, vqn2di_params: mt2d prepare writes mode b,
the settings, and the station mapping records (the column of every site,
TM then TE) when the number of sites differs from the number of columns.
"""
from __future__ import annotations

from dataclasses import dataclass, field
from pathlib import Path

from mt2d.free_format import num
from mt2d.mesh import Mesh
from mt2d.records import RecordReader

PARAMS = "vqn2di_params"
MODEL, TM_FILE, TE_FILE = "model.mod", "tm.dat", "te.dat"


@dataclass(frozen=True)
class Settings:
    maxit: int = 20
    target_rms: float = 1.0
    tau: float = 3.0
    damp: float = 1.0
    z_floor: float = 0.05      # relative error floor of Z


def params_lines(settings: Settings, mesh: Mesh) -> list[str]:
    floor_percent = 100.0 * 2.0 * settings.z_floor
    lines = ["b", MODEL, str(settings.maxit), TM_FILE, TE_FILE, num(settings.target_rms),
             num(settings.tau), num(settings.damp), num(floor_percent), num(floor_percent), "n", "l"]
    nsite = len(mesh.site_columns)
    if nsite != mesh.ny:
        columns = [str(int(c) + 1) for c in mesh.site_columns]
        lines += columns + columns  # TM mapping, then TE mapping
    return lines


@dataclass
class Params:
    mode: str
    modfil: str
    maxit: int
    tmfil: str | None
    tefil: str | None
    errtrm: float
    tau: float
    damp: float
    floortm: float            # percent, as in the file
    floorte: float
    ifix: str
    fixfil: str | None
    tauc: float
    norm: str
    path: Path
    tail: RecordReader = field(repr=False)   # positioned at the station-mapping records

    def settings(self) -> Settings:
        """The settings the file was written from (the Z floor from the TM floor)."""
        return Settings(maxit=self.maxit, target_rms=self.errtrm, tau=self.tau, damp=self.damp,
                        z_floor=self.floortm / 200.0)

    @property
    def tm(self) -> bool:
        return selects(self.mode, "mMbB")

    @property
    def te(self) -> bool:
        return selects(self.mode, "eEbB")


def selects(mode: str, letters: str) -> bool:
    """Whether the mode letter selects a polarisation (compared exactly)."""
    return len(mode) == 1 and mode in letters


def read_params(folder: Path) -> Params:
    r = RecordReader(Path(folder) / PARAMS)
    mode = r.record("the mode letter")[:1]
    modfil = r.record("the model file name")[:100].rstrip()
    (maxit,) = r.free_ints(1, "maxit")
    tm, te = selects(mode, "mMbB"), selects(mode, "eEbB")
    tmfil = r.record("the TM data file name")[:100].rstrip() if tm else None
    tefil = r.record("the TE data file name")[:100].rstrip() if te else None
    errtrm, tau, damp, floortm, floorte = (float(r.free_reals(1, name)[0]) for name in
                                           ("errtrm", "tau", "damp", "floortm", "floorte"))
    ifix = r.record("the fixed-parameter letter")[:1]
    fixfil, tauc = None, 0.0
    if ifix in ("y", "Y"):
        fixfil = r.record("the fixed-parameter file name")[:100].rstrip()
        tauc = float(r.free_reals(1, "tauc")[0])
    norm = r.record("the roughness letter")[:1]
    if not (tm or te):
        raise r.problem(f"mode letter {mode!r} selects neither TM nor TE", 1)
    return Params(mode, modfil, maxit, tmfil, tefil, errtrm, tau, damp, floortm, floorte,
                  ifix, fixfil, tauc, norm, r.path, r)


def station_columns(params: Params, ny: int, tm_sites: int | None, te_sites: int | None):
    """The model column of every TM and TE site: the identity when a file has
    as many sites as the model has columns, else the mapping records after
    the settings (TM before TE)."""
    r = params.tail
    maps = []
    for label, n in (("TM", tm_sites), ("TE", te_sites)):
        if n is None:
            maps.append(None)
        elif n == ny:
            maps.append(list(range(1, ny + 1)))
        else:
            maps.append([r.free_ints(1, f"the {label} station mapping")[0] for _ in range(n)])
    return maps
