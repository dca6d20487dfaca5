"""The inversion control file of kf2d: i2mtpr, which mt2d prepare writes
with listed blocks (IGEN = 0, blocks.py) or generated parameter rows
(IGEN = 1, rows.py), every station inverted, TE and TM apparent resistivity
and phase inverted (the tipper too when asked); and i2prts, the generated
rows in listed form, which kf2d writes.
"""
from __future__ import annotations

from dataclasses import dataclass, field
from pathlib import Path

from mt2d.free_format import num
from mt2d.kf2d.blocks import BlockPlan
from mt2d.kf2d.rows import RowPlan
from mt2d.records import RecordReader

CONTROL = "i2mtpr"
ERRMAX = (10.0, 1000.0, 10.0, 1000.0, 10.0, 10.0)


@dataclass(frozen=True)
class Settings:
    maxit: int = 20               # model updates: kf2d evaluates up to maxit + 1 models (MAXIT)
    target_rms: float = 1.0
    damp: float = 0.01
    fmrq: float = 0.05
    rho_min: float = 0.1
    rho_max: float = 100000.0
    tipper: bool = False          # invert the tipper too


def control_lines(plan: RowPlan | BlockPlan, nstations: int, nfreq: int, settings: Settings) -> list[str]:
    t = 1 if settings.tipper else 0
    lines = [f"{settings.maxit + 1} {plan.nprow} 0 {plan.igen}",
             f"{num(settings.target_rms)} {num(settings.damp)} {num(settings.fmrq)} 3",
             f"1 1 1 1 {t} {t}",
             " ".join(num(e) for e in ERRMAX),
             f"1 {nfreq} {num(settings.rho_min)} {num(settings.rho_max)} {num(plan.wfac)}",
             " ".join(str(v) for v in [nstations] + list(range(1, nstations + 1)))]
    return lines + plan.control_records()


@dataclass
class MediaRow:
    nerp: int                 # first earth row of the parameter row (1-based)
    icol: list[int]           # first element column of each medium
    icend: int                # last element column of the last medium
    classes: list[int] = field(default_factory=list)


@dataclass
class Control:
    """i2mtpr: what the inversion used and, when listed (or when i2prts
    holds the generated ones), its parameter rows."""
    path: Path
    maxit: int
    nprow: int
    istrt: int
    igen: int
    desrms: float
    damp: float
    fmrq: float
    iout: int
    niop: list[int]           # TE rho, TE phase, TM rho, TM phase, Re tipper, Im tipper
    errmax: list[float]
    ifmin: int
    ifmax: int
    isti: list[int]           # stations of the deck's receiver list that were inverted
    rows: list[MediaRow] = field(default_factory=list)   # empty when generated and no i2prts
    nerpend: int | None = None
    pmin: float = 0.0         # the resistivity bounds, ohm-m
    pmax: float = 0.0
    wfac: float = 1.0

    def settings(self) -> Settings:
        """The settings the file was written from."""
        return Settings(maxit=self.maxit - 1, target_rms=self.desrms, damp=self.damp, fmrq=self.fmrq,
                        rho_min=self.pmin, rho_max=self.pmax, tipper=self.niop[4:] == [1, 1])


def read_control(path: Path, i2prts: Path | None = None) -> Control:
    r = RecordReader(path)
    maxit, nprow, istrt, igen = r.free_ints(4, "MAXIT, NPROW, ISTRT, IGEN")
    desrms, damp, fmrq, iout = r.required(r.free("rrri", "DESRMS, DAMP, FMRQ, IOUT"), "record 2")
    niop = r.free_ints(6, "NIOP")
    errmax = list(r.free_reals(6, "ERRMAX"))
    ifmin, ifmax, pmin, pmax, wfac = r.required(r.free("iirrr", "IFMIN ... WFAC"), "record 5")
    (nsti,) = r.free_ints(1, "NSTI")
    r.next -= 1
    isti = r.free_ints(nsti + 1, "the stations included")[1:]
    control = Control(Path(path), maxit, nprow, istrt, igen, desrms, damp, fmrq, iout, niop,
                      errmax, ifmin, ifmax, isti, pmin=pmin, pmax=pmax, wfac=wfac)
    if igen == 0:
        control.rows, control.nerpend = _listed_rows(r, nprow)
    elif i2prts is not None and Path(i2prts).exists():
        generated = read_control(i2prts)
        control.rows, control.nerpend = generated.rows, generated.nerpend
    return control


def _listed_rows(r: RecordReader, nprow: int) -> tuple[list[MediaRow], int]:
    (ncls,) = r.free_ints(1, "NCLS")
    r.next -= 1
    r.free("i" + "r" * ncls, "the class weights")
    rows = []
    for ib in range(1, nprow + 1):
        nerp, nppr = r.free_ints(2, f"NERP and NPPR of parameter row {ib}")
        cols = r.free_ints(nppr + 1, f"the columns of parameter row {ib}")
        classes = r.free_ints(nppr, f"the classes of parameter row {ib}")
        rows.append(MediaRow(nerp, cols[:-1], cols[-1], classes))
    (nerpend,) = r.free_ints(1, "NERPEND")
    return rows, nerpend
