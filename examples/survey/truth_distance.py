"""How far vqn2di run folders of the survey example lie from the model its
data were made from (make_edi.py): the rms of log10(rho_run / rho_model)
over the cells between the first and the last site and above DEPTH km
(default 10), and over the cells of the conductor, of each run's last
accepted model; with a second run folder, also the rms log10 difference
of each run's model from that reference run's over the same cells.

Usage (the checkout on PYTHONPATH):
    python3 examples/survey/truth_distance.py [--depth KM] [--reference RUN] RUN ...
"""
from __future__ import annotations

import argparse
import sys
from pathlib import Path

import numpy as np

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from make_edi import CONDUCTOR_X, CONDUCTOR_Z, resistivity  # noqa: E402
from mt2d.runs import open_run  # noqa: E402


def last_section(folder):
    run = open_run(folder)
    return run.section(max(run.iterations))


def cells(section, depth_m: float):
    xc = 0.5 * (section.x_edges[:-1] + section.x_edges[1:])
    zc = 0.5 * (section.z_edges[:-1] + section.z_edges[1:])
    xs = [s.x for s in section.sites]
    inside = ((xc >= min(xs)) & (xc <= max(xs)))[None, :] & (zc <= depth_m)[:, None]
    x0 = min(xs)
    truth = np.log10([[resistivity(x - x0, z) for x in xc] for z in zc])
    cond = (((zc >= CONDUCTOR_Z[0]) & (zc < CONDUCTOR_Z[1]))[:, None] &
            ((xc - x0 >= CONDUCTOR_X[0]) & (xc - x0 < CONDUCTOR_X[1]))[None, :])
    return inside & np.isfinite(section.log10_rho), cond & np.isfinite(section.log10_rho), truth


def rms(d):
    return float(np.sqrt(np.mean(d ** 2))) if d.size else float("nan")


def main(argv) -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--depth", type=float, default=10.0)
    ap.add_argument("--reference")
    ap.add_argument("runs", nargs="+")
    a = ap.parse_args(argv)
    ref = last_section(a.reference) if a.reference else None
    print("run  rms_log10_vs_model(resolved)  rms_log10_vs_model(conductor)" +
          ("  rms_log10_vs_reference" if ref is not None else ""))
    for folder in a.runs:
        s = last_section(folder)
        inside, cond, truth = cells(s, a.depth * 1000.0)
        line = f"{folder}  {rms((s.log10_rho - truth)[inside]):.3f}  {rms((s.log10_rho - truth)[cond]):.3f}"
        if ref is not None:
            line += f"  {rms((s.log10_rho - ref.log10_rho)[inside]):.3f}"
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
