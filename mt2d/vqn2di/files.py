"""Readers of vqn2di's files: vqn2di_params, the model file, the TM and TE
data files with the station mapping, and the iteration files <model>_NNN.rit.

Values are kept as the program reads or writes them: resistivities in
ohm-m, phases in degrees in the program's exp(-iwt) convention (near -45
over a uniform earth), periods in seconds.
"""
from __future__ import annotations

import re
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

from mt2d.errors import FileProblem
from mt2d.records import RecordReader, split_numbers

PARAMS = "vqn2di_params"
NAIR = 8            # air rows the TE model puts above the earth
BLOCK_TABLE = 18    # resistivities of the block table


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
    block numbers and an 18-value table)."""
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


@dataclass
class DataSite:
    period: np.ndarray        # s
    rho: np.ndarray           # ohm-m as in the file (before the factor sfac)
    phase: np.ndarray         # degrees as in the file
    e1: np.ndarray            # relative error of rho after the floor
    e2: np.ndarray            # phase error in radians after the floor
    sfac: float


def read_data(path: Path, floor_percent: float) -> list[DataSite]:
    """A TM or TE data file; errors raised to the noise floor as the program
    does (e1 to the floor, e2 to half the floor)."""
    r = RecordReader(path)
    floor = np.float32(floor_percent) * np.float32(0.01)
    (nsite,) = r.free_ints(1, "the number of sites")
    sites = []
    for i in range(nsite):
        nper, sfac = r.required(r.free("ir", f"the period count of site {i + 1}"), "the period count")
        rows = [r.required(r.free("rcrr", f"a period record of site {i + 1}"), "a period record")
                for _ in range(nper)]
        t = np.array([row[0] for row in rows], dtype=float)
        pair = np.array([row[1] for row in rows], dtype=complex)
        e1 = np.maximum(np.array([row[2] for row in rows], dtype=float), floor)
        e2 = np.maximum(np.array([row[3] for row in rows], dtype=float), 0.5 * floor)
        sites.append(DataSite(t, pair.real, pair.imag, e1, e2, float(sfac)))
    return sites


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


@dataclass
class Iteration:
    """One iteration file: the accepted model, the responses at every station
    and period, and the misfit summary."""
    path: Path
    iter: int
    ny: int
    nz: int
    stalst: np.ndarray        # (nsta,) model columns of the stations
    dy: np.ndarray            # (ny,) m (one decimal)
    dz: np.ndarray            # (nz,) m
    log10_rho: np.ndarray     # (nz, ny), two decimals
    mode: str
    periods: np.ndarray       # (nper,) s
    tm_rho: np.ndarray        # (nsta, nper) ohm-m, NaN where no datum
    tm_phase: np.ndarray      # degrees
    te_rho: np.ndarray
    te_phase: np.ndarray
    rms: float
    chi: float
    rms_previous: float
    chi_previous: float
    chi2_desired: float


def _blocks_of(r: RecordReader, n: int, per_record: int, what: str) -> np.ndarray:
    values: list[float] = []
    while len(values) < n:
        line = r.record(what)
        values += split_numbers(line, min(per_record, n - len(values)), r, what)
    return np.array(values)


def read_iteration(path: Path) -> Iteration:
    r = RecordReader(path)
    r.record("the model file name")
    ny, nz, nsta = r.free_ints(3, "ny, nz and nsta")
    if ny < 1 or nz < 1 or nsta < 0:
        raise r.problem(f"sizes ny = {ny}, nz = {nz}, nsta = {nsta}")
    stalst = _blocks_of(r, nsta, 20, "the station columns").astype(int)
    dy = _blocks_of(r, ny, 10, "the column widths")
    dz = _blocks_of(r, nz, 10, "the row thicknesses")
    model = np.zeros((nz, ny))
    for first in range(0, ny, 15):
        n = min(15, ny - first)
        for j in range(nz):
            model[j, first:first + n] = split_numbers(r.record("the model"), n, r, f"row {j + 1} of the model")
        if r.record("the blank record after a group of columns").strip():
            raise r.problem("a blank record expected after each group of model columns")
    mode = r.record("the mode letter")[:1]
    if not selects(mode, "mMeEbB"):
        raise r.problem(f"mode letter expected, found {mode!r}")
    (nper,) = split_numbers(r.record("the period count"), 1, r, "the period count")
    nper = int(nper)
    resp = np.zeros((nsta, nper, 5))
    for p in range(nsta):
        head = r.record(f"station {p + 1}")
        if not head.startswith("site "):
            raise r.problem(f"'site' record of station {p + 1} expected, found {head.strip()!r}")
        for q in range(nper):
            resp[p, q] = split_numbers(r.record("a response record"), 5, r, "a response record")
    m = re.search(r"=\s*(-?\d+)", r.record("the iteration number"))
    if not m:
        raise r.problem("iteration number expected")
    prev = r.record("the previous misfit")
    r.record("the blank record")
    des = r.record("the desired chi square")
    cur = r.record("the current misfit")
    rms_prev, chi_prev = split_numbers(prev.split(":")[-1], 2, r, "the previous misfit")
    (chi2des,) = split_numbers(des.split(":")[-1], 1, r, "the desired chi square")
    rms, chi = split_numbers(cur.split(":")[-1], 2, r, "the current misfit")

    def mode_values(col):
        rho, ph = resp[:, :, col].copy(), resp[:, :, col + 1].copy()
        missing = (rho == 0.0) & (np.abs(ph + 999.9) < 0.05)
        rho[missing] = np.nan
        ph[missing] = np.nan
        return rho, ph

    tm_rho, tm_phase = mode_values(1)
    te_rho, te_phase = mode_values(3)
    periods = resp[0, :, 0] if nsta else np.zeros(nper)
    return Iteration(Path(path), int(m.group(1)), ny, nz, stalst, dy, dz, model, mode, periods,
                     tm_rho, tm_phase, te_rho, te_phase, rms, chi, rms_prev, chi_prev, chi2des)


def iteration_files(folder: Path, modfil: str) -> dict[int, Path]:
    """The iteration files of a model file name, by iteration number."""
    pos = modfil.find(".mod")
    if pos < 1:
        return {}
    base = modfil[:pos]
    found = {}
    for path in Path(folder).glob(glob_escape(base) + "_*.rit"):
        m = re.fullmatch(re.escape(Path(base).name) + r"_(\d{3,})\.rit", path.name)
        if m:
            found[int(m.group(1))] = path
    return dict(sorted(found.items()))


def glob_escape(text: str) -> str:
    return re.sub(r"([*?\[])", r"[\1]", text)
