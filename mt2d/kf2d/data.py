"""The observed data of kf2d, datinmt: one block per receiver, every block
with the same frequencies.

kf2d works with exp(+iwt), the EDI convention.  Its TM phase is that of
-Zyx (45 degrees over a uniform earth) and it adds 180 degrees to the TM
phase it reads, so the file holds the first-quadrant TM phase minus 180
(and the reader gives it back 180 degrees up, as kf2d holds it).
Apparent resistivity errors are errors of log10(rho), phase errors are in
degrees, and one tipper error serves both parts.  A missing datum is
written as a positive placeholder with an error of MISSING_ERROR, above
every ERRMAX, so that kf2d lists it but leaves it out of the misfit.
"""
from __future__ import annotations

import math
from dataclasses import dataclass
from pathlib import Path

import numpy as np

from mt2d.free_format import num
from mt2d.impedance import ModeData, TipperData, rho_relative_error
from mt2d.kf2d.control import Control
from mt2d.records import RecordReader

DATA = "datinmt"
MISSING_ERROR = 99999.0


def _rho_pair(data: ModeData, s: int, q: int, placeholder: float) -> tuple[float, float]:
    if data.present[s, q]:
        return data.rho[s, q], float(rho_relative_error(data.rel[s, q])) / math.log(10.0)
    return placeholder, MISSING_ERROR


def _phase_pair(data: ModeData, s: int, q: int, shift: float) -> tuple[float, float]:
    if data.present[s, q]:
        return data.phase[s, q] + shift, math.degrees(data.rel[s, q])
    return 45.0 + shift, MISSING_ERROR


def data_lines(names, periods, te: ModeData, tm: ModeData, ty: TipperData) -> list[str]:
    """datinmt: one block per site, every block with all periods."""
    placeholder = {}
    for mode, d in (("TE", te), ("TM", tm)):
        good = d.rho[d.present]
        placeholder[mode] = float(np.median(good)) if good.size else 100.0
    lines = [str(len(names))]
    for s, name in enumerate(names):
        lines += [f"{name[:12]:<12}", str(s + 1), str(len(periods))]
        for q, t in enumerate(periods):
            rxy, srxy = _rho_pair(te, s, q, placeholder["TE"])
            ryx, sryx = _rho_pair(tm, s, q, placeholder["TM"])
            pxy, spxy = _phase_pair(te, s, q, 0.0)
            pyx, spyx = _phase_pair(tm, s, q, -180.0)
            if ty.present[s, q]:
                k, sk = ty.value[s, q], ty.sigma[s, q]
            else:
                k, sk = 0.0, MISSING_ERROR
            lines += [f"0. 0. {num(rxy)} {num(srxy)} {num(t)}",
                      f"{num(ryx)} {num(sryx)} 0. 0.",
                      f"0. 0. {num(pxy)} {num(spxy)}",
                      f"{num(pyx)} {num(spyx)} 0. 0.",
                      f"0. 0. 0. {num(np.real(k))} {num(np.imag(k))} {num(sk)}"]
    return lines


@dataclass
class Station:
    name: str
    number: int               # position of the block in the file (deck receiver number)
    period: np.ndarray        # (nf,) s, the used frequencies
    values: dict[str, np.ndarray]   # te_rho, tm_rho, te_phase, tm_phase, tip_re, tip_im
    errors: dict[str, np.ndarray]   # log10 rho errors, phase degrees, tipper (one for both parts)


def read_datinmt(path: Path, control: Control | None = None) -> list[Station]:
    """The station blocks kf2d uses, read as kf2d reads them: with a control
    file the stations ISTI and the frequencies IFMIN..IFMAX (blocks after
    the last chosen one are not read), without one every block and every
    frequency."""
    r = RecordReader(path)
    (nsd,) = r.free_ints(1, "the number of station blocks")
    isti = control.isti if control else list(range(1, nsd + 1))
    ifmin, ifmax = (control.ifmin, control.ifmax) if control else (1, 10 ** 9)
    stations, ks = [], 0
    for isd in range(1, nsd + 1):
        if ks >= len(isti):
            break
        name = r.record(f"the name of station block {isd}")[:12].strip()
        r.free_ints(1, f"the number of station block {isd}")
        (nfd,) = r.free_ints(1, f"the frequency count of station block {isd}")
        rows = []
        for f in range(1, nfd + 1):
            rec = [r.free_reals(n, f"record {i + 1} of frequency {f} of station block {isd}")
                   for i, n in enumerate((5, 4, 4, 4, 6))]
            if ifmin <= f <= ifmax and isd == isti[ks]:
                rows.append(rec)
        if rows:
            a = lambda rec_no, col: np.array([row[rec_no][col] for row in rows])  # noqa: E731
            values = {"te_rho": a(0, 2), "tm_rho": a(1, 0), "te_phase": a(2, 2),
                      "tm_phase": a(3, 0) + 180.0, "tip_re": a(4, 3), "tip_im": a(4, 4)}
            errors = {"te_rho": a(0, 3), "tm_rho": a(1, 1), "te_phase": a(2, 3),
                      "tm_phase": a(3, 1), "tip_re": a(4, 5), "tip_im": a(4, 5)}
            stations.append(Station(name, isd, a(0, 4), values, errors))
            ks += 1
    return stations
