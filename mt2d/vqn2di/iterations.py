"""The iteration files <model>_NNN.rit that vqn2di writes: the accepted
model, the responses at every station and period (phases in degrees in
the program's exp(-iwt) convention) and the misfit summary.

A response record holds five values (period, TM rho_a and phase, TE rho_a
and phase), or seven in a run given a tipper file (--tipper): then Re and
Im of the tipper Tzy follow, in the sign convention of the tipper file
(kf2d's, mt2d.vqn2di.tipper).  Missing values are 0.0 and -999.9.
"""
from __future__ import annotations

import re
from dataclasses import dataclass
from pathlib import Path

import numpy as np

from mt2d.records import RecordReader, split_numbers
from mt2d.vqn2di.params import selects

PLAIN_VALUES, TIPPER_VALUES = 5, 7     # values of a response record without and with the tipper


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
    tip_re: np.ndarray | None  # (nsta, nper) Re Tzy as the tipper file has it, NaN where none;
    tip_im: np.ndarray | None  # None when the records carry no tipper (a run without --tipper)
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
    width = None          # values per response record, 5 or 7: taken from the first
    resp = np.zeros((nsta, nper, TIPPER_VALUES))
    for p in range(nsta):
        head = r.record(f"station {p + 1}")
        if not head.startswith("site "):
            raise r.problem(f"'site' record of station {p + 1} expected, found {head.strip()!r}")
        for q in range(nper):
            line = r.record("a response record")
            if width is None:
                width = TIPPER_VALUES if len(line.split()) >= TIPPER_VALUES else PLAIN_VALUES
            resp[p, q, :width] = split_numbers(line, width, r, "a response record")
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

    def pair_values(col):
        a, b = resp[:, :, col].copy(), resp[:, :, col + 1].copy()
        missing = (a == 0.0) & (np.abs(b + 999.9) < 0.05)
        a[missing] = np.nan
        b[missing] = np.nan
        return a, b

    tm_rho, tm_phase = pair_values(1)
    te_rho, te_phase = pair_values(3)
    tip_re, tip_im = pair_values(5) if width == TIPPER_VALUES else (None, None)
    periods = resp[0, :, 0] if nsta else np.zeros(nper)
    return Iteration(Path(path), int(m.group(1)), ny, nz, stalst, dy, dz, model, mode, periods,
                     tm_rho, tm_phase, te_rho, te_phase, tip_re, tip_im, rms, chi, rms_prev, chi_prev, chi2des)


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
