"""The TM and TE data files of vqn2di: one record per site and period:
period (s), (apparent resistivity, phase), relative error of the apparent
resistivity, phase error in radians.

vqn2di works with exp(-iwt): its phases are the negatives of the
first-quadrant phases (-45 degrees over a uniform earth, both modes), and
the reader keeps them so.  A site's missing data are left out of its
period list.  vqn2di raises the relative error of the apparent resistivity
to its floor and the phase error to half of it; with a floor of 2 f for a
Z floor f both floors agree with the one the writer applies (2 f and f).
"""
from __future__ import annotations

from dataclasses import dataclass
from pathlib import Path

import numpy as np

from mt2d.free_format import num
from mt2d.impedance import ModeData, phase_error_rad, rho_relative_error
from mt2d.records import RecordReader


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
