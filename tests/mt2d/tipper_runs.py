"""A vqn2di run folder written by hand, as vqn2di writes it when given a
tipper file (--tipper): the inputs, one iteration file whose response
records carry the tipper, and the iteration log.  The numbers are chosen so
that every normalised residual is a small whole number worked out here by
hand; the impedances are fitted exactly, so that the tipper alone makes the
misfit.

Six columns, three stations (columns 2, 3 and 5), three periods.  Station
1 has a tipper at 0.1 s and 10 s (missing at 1 s), station 2 none, station
3 at 1 s and 10 s.  Tipper values are Tzy in kf2d's sign, as both files
hold it."""
from __future__ import annotations

import math
from pathlib import Path

import numpy as np

NY, NZ = 6, 3
DY = [5000.0, 1000.0, 1000.0, 1000.0, 1000.0, 5000.0]
DZ = [200.0, 800.0, 4000.0]
COLUMNS = [2, 3, 5]
PERIODS = [0.1, 1.0, 10.0]
RHO, PHASE = 100.0, -45.0          # every impedance datum, observed and computed

# station -> period -> (observed Tzy, e_re, e_im, computed Tzy)
TIPPER = {
    1: {0.1: (0.12 - 0.03j, 0.02, 0.02, 0.10 - 0.05j),
        1.0: (None, 0.02, 0.02, None),                         # missing mark in the data file
        10.0: (-0.05 + 0.08j, 0.03, 0.03, -0.08 + 0.05j)},
    3: {1.0: (0.30 + 0.10j, 0.05, 0.05, 0.20 + 0.10j),
        10.0: (0.10 - 0.10j, 0.10, 0.05, 0.10 + 0.00j)},
}
# Residuals (observed - computed) / error of Re and Im, in kf2d's sign
# (by hand from the table above).
RESIDUALS = {(1, 0.1): (1.0, 1.0), (1, 10.0): (1.0, 1.0), (3, 1.0): (2.0, 0.0), (3, 10.0): (0.0, -2.0)}
TIPPER_S1 = sum(a * a + b * b for a, b in RESIDUALS.values())                   # 12
NDATA = 2 * 2 * len(COLUMNS) * len(PERIODS) + 2 * len(RESIDUALS)               # 36 + 8
RMS = math.sqrt(TIPPER_S1 / NDATA)


def e10_4(x: float) -> str:
    """A value as the layout E10.4 writes it: 0.1234E+02, -.1234E+02."""
    if x == 0.0:
        return "0.0000E+00"
    mantissa, exponent = f"{abs(x):.3e}".split("e")
    text = f".{mantissa.replace('.', '')}E{int(exponent) + 1:+03d}"
    return ("-" if x < 0 else "0") + text


def tipper_file() -> list[str]:
    lines = [str(len(TIPPER))]
    for station, rows in TIPPER.items():
        lines.append(f"{COLUMNS[station - 1]} {len(rows)}")
        for t, (obs, e_re, e_im, _) in rows.items():
            pair = "(0.0,-999.9)" if obs is None else f"({obs.real:g},{obs.imag:g})"
            lines.append(f"{t:g} {pair} {e_re:g} {e_im:g}")
    return lines


def iteration_file(with_tipper: bool, number: int = 0) -> list[str]:
    lines = ["model.mod", f" {NY} {NZ} {len(COLUMNS)}", "".join(f"{c:5d}" for c in COLUMNS),
             "".join(f" {v:9.1f}" for v in DY), "".join(f" {v:9.1f}" for v in DZ)]
    lines += ["".join(f" {2.0:5.2f}" for _ in range(NY)) for _ in range(NZ)] + ["     ", "b", f"{len(PERIODS):5d}"]
    for p in range(1, len(COLUMNS) + 1):
        lines.append(f"site {p:2d}")
        for t in PERIODS:
            values = [t, RHO, PHASE, RHO, PHASE]
            if with_tipper:
                calc = TIPPER.get(p, {}).get(t, (None,) * 4)[3]
                values += [0.0, -999.9] if calc is None else [calc.real, calc.imag]
            lines.append("".join(" " + e10_4(v) for v in values))
    s1 = TIPPER_S1 if with_tipper else 0.0
    ndata = NDATA if with_tipper else NDATA - 2 * len(RESIDUALS)
    rms = math.sqrt(s1 / ndata)
    lines += [f"  iteration # = {number}", f" rms, chisq error for previous iteration: {0.0:10.2f} {e10_4(0.0)}",
              "", f" desired chi square for model: {e10_4(ndata)}",
              f" rms, chisq error for current iteration: {rms:10.2f} {e10_4(s1)}"]
    return lines


def write_run(folder: Path, with_tipper: bool = True, tipper_file_too: bool = True) -> Path:
    """The run folder: the iteration file carries the tipper when
    with_tipper; tipper.dat is there when tipper_file_too."""
    folder.mkdir(parents=True, exist_ok=True)
    model = [f"{NY} {NZ}", " ".join(f"{v:g}" for v in DY), " ".join(f"{v:g}" for v in DZ), "1"]
    model += [" ".join(["2.0"] * NY) for _ in range(NZ)] + ["comment 1", "comment 2", "comment 3", " ".join(["1"] * NY)]
    data = [str(len(COLUMNS))]
    for _ in COLUMNS:
        data.append(f"{len(PERIODS)} 1.0")
        data += [f"{t:g} ({RHO:g},{PHASE:g}) 0.05 0.025" for t in PERIODS]
    columns = [str(c) for c in COLUMNS]
    params = ["b", "model.mod", "0", "tm.dat", "te.dat", "1.0", "3.0", "1.0", "5.", "5.", "n", "l"] + columns * 2
    files = {"model.mod": model, "tm.dat": data, "te.dat": data, "vqn2di_params": params,
             "model_000.rit": iteration_file(with_tipper)}
    if tipper_file_too:
        files["tipper.dat"] = tipper_file()
    s1 = TIPPER_S1 if with_tipper else 0.0
    ndata = NDATA if with_tipper else NDATA - 2 * len(RESIDUALS)
    files["zhb_ITER_rms.log"] = [f" ITER =  0, RMSERR =  {e10_4(math.sqrt(s1 / ndata))}, Chi2 =  {e10_4(s1)} "
                                 f"(   {e10_4(ndata)} )"]
    for name, lines in files.items():
        (folder / name).write_text("\n".join(lines) + "\n")
    return folder


def expected_computed(station: int) -> np.ndarray:
    """The computed Tzy of a station at every period (kf2d's sign), NaN where none."""
    rows = TIPPER.get(station, {})
    return np.array([complex(np.nan, np.nan) if rows.get(t, (None,) * 4)[3] is None else rows[t][3] for t in PERIODS],
                    dtype=complex)
