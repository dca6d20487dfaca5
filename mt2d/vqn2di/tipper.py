"""The tipper data file of vqn2di (read with its option --tipper FILE): one
block per site with the site's own model column, one record per period:
period (s), (Re Tzy, Im Tzy), absolute error of the real part, absolute
error of the imaginary part.

Tzy is the tipper of Hz = Tzy Hy in the profile frame (z down, y along the
profile) in kf2d's sign convention: the numbers kf2d's datinmt holds as
KZY, its computed TIP and the TZY of the EDI files mt2d export writes.  The
file therefore does not follow vqn2di's exp(-iwt) phases: a run's reader
turns the imaginary part (mt2d.vqn2di.run).

A missing datum is the pair MISSING, (0.0,-999.9), the missing mark of the
iteration files; its errors stay positive.  The program applies no floor:
the errors as written are used.
"""
from __future__ import annotations

from dataclasses import dataclass
from pathlib import Path

import numpy as np

from mt2d.free_format import num
from mt2d.impedance import TipperData
from mt2d.records import RecordReader

TIPPER_FILE = "tipper.dat"
MISSING = complex(0.0, -999.9)
MISSING_TEXT = "(0.0,-999.9)"


def is_missing(pair) -> np.ndarray:
    """Where a value is the missing mark (compared as the file holds it)."""
    pair = np.asarray(pair, dtype=complex)
    return (pair.real == 0.0) & (np.abs(pair.imag - MISSING.imag) < 0.05)


@dataclass
class TipperSite:
    column: int               # model column of the site, 1..ny
    period: np.ndarray        # (nper,) s
    value: np.ndarray         # (nper,) complex Tzy; NaN where the file marks it missing
    e_re: np.ndarray          # (nper,) absolute error of the real part
    e_im: np.ndarray          # (nper,) and of the imaginary part


def tipper_lines(periods, columns, ty: TipperData, listed: np.ndarray, missing_error: float) -> list[str]:
    """The tipper file: a block per site at its model column (1-based), its
    periods where `listed` (sites x periods) is true, the tipper where
    present, else MISSING with missing_error for both errors.  The error of
    a present datum serves both parts."""
    lines = [str(len(columns))]
    for s, column in enumerate(columns):
        rows = np.flatnonzero(listed[s])
        lines.append(f"{int(column)} {len(rows)}")
        for q in rows:
            if ty.present[s, q]:
                t, e = ty.value[s, q], ty.sigma[s, q]
                pair = f"({num(t.real)},{num(t.imag)})"
            else:
                pair, e = MISSING_TEXT, missing_error
            lines.append(f"{num(periods[q])} {pair} {num(e)} {num(e)}")
    return lines


def read_tipper(path: Path) -> list[TipperSite]:
    """A tipper file, site by site as written."""
    r = RecordReader(path)
    (nsite,) = r.free_ints(1, "the number of sites")
    if nsite < 0:
        raise r.problem(f"number of sites {nsite}")
    sites = []
    for i in range(nsite):
        column, nper = r.required(r.free("ii", f"the column and period count of site {i + 1}"),
                                  "the column and period count")
        if nper < 0:
            raise r.problem(f"site {i + 1}: period count {nper}")
        rows = [r.required(r.free("rcrr", f"a period record of site {i + 1}"), "a period record")
                for _ in range(nper)]
        pair = np.array([row[1] for row in rows], dtype=complex)
        value = np.where(is_missing(pair), complex(np.nan, np.nan), pair)
        sites.append(TipperSite(int(column), np.array([row[0] for row in rows], dtype=float), value,
                                np.array([row[2] for row in rows], dtype=float),
                                np.array([row[3] for row in rows], dtype=float)))
    return sites
