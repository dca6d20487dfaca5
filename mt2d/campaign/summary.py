"""DIR/summary.csv: one line per run of the plan, and the knee of each
trade-off curve.

A curve is a profile's runs of one program with the same start and
iterations, differing in the regularisation swept (vqn2di tau, kf2d
starting Marquardt factor), in the order of that value from the largest
(the smoothest model) to the smallest.  Its knee is the run farthest below
the chord from the first run to the last in log10(roughness),
log10(rms), each scaled to 0..1 over the curve: where more roughness
stops buying much lower misfit.  A curve needs three finished runs to
have a knee.  It means little when the runs have not reached the misfit
they can reach (still falling at their last iteration).  The members of
an ensemble make no curve.
"""
from __future__ import annotations

import math
from dataclasses import dataclass
from pathlib import Path

import numpy as np

from mt2d.campaign.roughness import roughness
from mt2d.campaign.runs import Run
from mt2d.campaign.store import write_table
from mt2d.errors import Mt2dError

COLUMNS = ("name", "program", "profile", "tau", "kf2d_damping", "start_rho", "iterations",
           "iterations_done", "final_rms", "roughness", "wall_s", "worker", "status", "knee",
           "ensemble", "member", "seed")


@dataclass
class Row:
    run: Run
    state: str                      # "finished", "failed" or "missing"
    iterations_done: int | None = None
    final_rms: float = math.nan
    roughness: float = math.nan
    wall: float = math.nan
    worker: str = ""
    history: object = None          # mt2d.runs History of a finished run
    knee: bool = False

    @property
    def curve(self) -> tuple:
        r = self.run
        return (r.profile, r.program, r.start_rho, r.iterations)

    def values(self) -> list:
        r = self.run
        def g(v):
            return "" if v is None or (isinstance(v, float) and math.isnan(v)) else f"{v:.6g}"
        return [r.name, r.program, r.profile, g(r.tau), g(r.kf2d_damping),
                "median" if r.start_rho is None else g(r.start_rho), r.iterations,
                "" if self.iterations_done is None else self.iterations_done, g(self.final_rms),
                g(self.roughness), g(self.wall), self.worker, self.state, "knee" if self.knee else "",
                r.ensemble or "", "" if r.member is None else r.member, "" if r.seed is None else r.seed]


def measure(store, run: Run) -> Row:
    """The row of one run, read from its folder."""
    from mt2d.runs import open_run
    if store.finished(run.name):
        record = store.record(run.name)
        folder = store.folder(run.name)
        try:
            result = open_run(folder)
            history = result.history()
            accepted = history.rms[history.accepted]
            return Row(run, "finished", iterations_done=int(len(accepted) - 1),
                       final_rms=float(accepted[-1]), roughness=roughness(result.section()),
                       wall=float(record.get("wall") or math.nan), worker=record.get("worker") or "",
                       history=history)
        except Mt2dError as problem:
            return Row(run, f"unreadable: {problem}")
    if (store.failed_dir / run.name).is_dir():
        return Row(run, "failed")
    return Row(run, "missing")


def mark_knees(rows: list[Row]) -> None:
    curves: dict[tuple, list[Row]] = {}
    for row in rows:
        if row.state == "finished" and row.roughness > 0 and row.final_rms > 0 and row.run.member is None:
            curves.setdefault(row.curve, []).append(row)
    for members in curves.values():
        members = sorted(members, key=lambda m: -m.run.swept)       # the smoothest first
        i = knee_index(np.array([m.roughness for m in members]), np.array([m.final_rms for m in members]))
        if i is not None:
            members[i].knee = True


def knee_index(rough: np.ndarray, rms: np.ndarray) -> int | None:
    """The knee of points (roughness, rms) in the order of their
    regularisation, or None for fewer than three points or a curve that
    does not bend below its chord."""
    if len(rough) < 3:
        return None
    x, y = np.log10(rough), np.log10(rms)
    span_x, span_y = np.ptp(x), np.ptp(y)
    if span_x == 0 or span_y == 0:
        return None
    x, y = (x - x.min()) / span_x, (y - y.min()) / span_y
    d = np.array([x[-1] - x[0], y[-1] - y[0]])
    if not d.any():
        return None
    normal = np.array([d[1], -d[0]]) / math.hypot(*d)
    if normal[1] > 0:                    # towards lower rms
        normal = -normal
    below = (x - x[0]) * normal[0] + (y - y[0]) * normal[1]
    best = int(np.argmax(below))
    return best if below[best] > 1e-9 else None


def summarise(store, runs: list[Run]) -> list[Row]:
    rows = [measure(store, r) for r in runs]
    mark_knees(rows)
    return rows


def write_csv(rows: list[Row], path: Path) -> None:
    write_table(path, COLUMNS, [row.values() for row in rows])
