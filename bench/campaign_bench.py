#!/usr/bin/env python3
"""Campaign benchmark (not a test): eight vqn2di runs of the survey example
(eight tau values) on a local Dask cluster against the same runs one after
another in this process, one thread per program in both cases.

    MT2D_BIN=build/bin python3 bench/campaign_bench.py [--workers N] [--iterations N]

Prints the wall times, their ratio, the start-up of the cluster, and the
per-task overhead of the engine: the worker time not spent in the program
(workers x cluster wall time - the programs' own times) per task.
"""
from __future__ import annotations

import argparse
import os
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO))

from mt2d.campaign import engine  # noqa: E402
from mt2d.campaign.inputs import Preparer  # noqa: E402
from mt2d.campaign.plan import parse_plan  # noqa: E402
from mt2d.campaign.runs import campaign_runs  # noqa: E402
from mt2d.campaign.task import run_program  # noqa: E402

TAUS = [0.3, 1.0, 2.0, 3.0, 10.0, 30.0, 100.0, 300.0]


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--workers", type=int, default=os.cpu_count() or 1)
    ap.add_argument("--iterations", type=int, default=6)
    args = ap.parse_args()
    edi = REPO / "examples" / "survey" / "edi"
    doc = {"edi": str(edi), "programs": ["vqn2di"], "prepare": {"periods": 16},
           "profiles": [{"name": "line", "azimuth": 60.0, "corridor": 1000.0}],
           "sweep": {"tau": TAUS, "start_rho": [300.0], "iterations": [args.iterations]}}
    with tempfile.TemporaryDirectory() as tmp:
        plan = parse_plan(Path(tmp) / "bench.toml", doc)
    runs = campaign_runs(plan)
    preparer = Preparer(plan)
    inputs = {r.name: preparer.inputs(r) for r in runs}
    print(f"{len(runs)} vqn2di runs of the survey example, {args.iterations} iterations, "
          f"{args.workers} workers, {os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f}")

    start = time.monotonic()
    serial = [run_program(r.program, inputs[r.name]) for r in runs]
    t_serial = time.monotonic() - start
    assert all(r["status"] == 0 for r in serial)
    busy_serial = sum(r["wall"] for r in serial)

    start = time.monotonic()
    with engine.connect(None, args.workers) as client:
        t_up = time.monotonic() - start
        start = time.monotonic()
        futures = [client.submit(run_program, r.program, inputs[r.name], pure=False) for r in runs]
        cluster = client.gather(futures)
        t_cluster = time.monotonic() - start
    assert all(r["status"] == 0 for r in cluster)
    busy_cluster = sum(r["wall"] for r in cluster)

    n = len(runs)
    print(f"load average at the end {os.getloadavg()[0]:.1f}")
    print(f"one after another: {t_serial:7.1f} s (programs {busy_serial:.1f} s)")
    print(f"local cluster:     {t_cluster:7.1f} s (programs {busy_cluster:.1f} s), "
          f"cluster start-up {t_up:.1f} s")
    print(f"wall-time ratio (one after another / cluster): {t_serial / t_cluster:.2f}; "
          f"with the start-up: {t_serial / (t_cluster + t_up):.2f}")
    print(f"per-task overhead of the engine: {(args.workers * t_cluster - busy_cluster) / n:.2f} s "
          f"(of the task function alone, no engine: {(t_serial - busy_serial) / n:.3f} s)")
    print(f"a program run: {busy_serial / n:.1f} s alone, {busy_cluster / n:.1f} s beside the others")
    return 0


if __name__ == "__main__":
    sys.exit(main())
