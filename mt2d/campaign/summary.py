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
they can reach (still falling at their last iteration).  Each curve gets
a note: why it has no knee, and whether its runs were still falling.  The
members of an ensemble make no curve.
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

FALLING = 0.02      # a last update that lowered the rms by more than this fraction: still falling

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
    curve_note: str = ""            # of the curve the run belongs to: why no knee, still falling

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
        i, why = knee_of(np.array([m.roughness for m in members]), np.array([m.final_rms for m in members]))
        if i is not None:
            members[i].knee = True
        falling = [m for m in members if still_falling(m.history)]
        if falling:
            which = (f"its run was" if len(members) == 1 else
                     f"all its {len(members)} runs were" if len(falling) == len(members) else
                     f"{len(falling)} of its {len(members)} runs were")
            why += ("; " if why else "") + (f"{which} still falling at the last iteration (rms down by more "
                                            f"than {100 * FALLING:g} %): more iterations would move the points")
        for m in members:
            m.curve_note = why


def still_falling(history) -> bool:
    """Whether a run's last accepted update still lowered its rms by more
    than FALLING, short of the target rms (a run that reached it stopped
    there by design)."""
    if history is None:
        return False
    rms = history.rms[history.accepted]
    reached = history.target_rms is not None and len(rms) and rms[-1] <= history.target_rms
    return len(rms) >= 2 and not reached and rms[-1] < (1.0 - FALLING) * rms[-2]


def knee_of(rough: np.ndarray, rms: np.ndarray) -> tuple[int | None, str]:
    """The knee of points (roughness, rms) in the order of their
    regularisation and "", or None and why there is none: fewer than
    three points, no spread, or a curve that does not bend below its
    chord."""
    if len(rough) < 3:
        return None, f"no knee: {len(rough)} finished run{'s' if len(rough) != 1 else ''}, a knee needs three"
    x, y = np.log10(rough), np.log10(rms)
    span_x, span_y = np.ptp(x), np.ptp(y)
    if span_x == 0 or span_y == 0:
        return None, f"no knee: the runs do not differ in {'roughness' if span_x == 0 else 'misfit'}"
    x, y = (x - x.min()) / span_x, (y - y.min()) / span_y
    d = np.array([x[-1] - x[0], y[-1] - y[0]])
    if not d.any():
        return None, "no knee: the smoothest and the roughest run lie at the same point"
    normal = np.array([d[1], -d[0]]) / math.hypot(*d)
    if normal[1] > 0:                    # towards lower rms
        normal = -normal
    below = (x - x[0]) * normal[0] + (y - y[0]) * normal[1]
    best = int(np.argmax(below))
    if below[best] > 1e-9:
        return best, ""
    return None, "no knee: no run lies below the line from the smoothest run to the roughest (the curve does not bend)"


def knee_index(rough: np.ndarray, rms: np.ndarray) -> int | None:
    return knee_of(rough, rms)[0]


def summarise(store, runs: list[Run]) -> list[Row]:
    rows = [measure(store, r) for r in runs]
    mark_knees(rows)
    return rows


def write_csv(rows: list[Row], path: Path) -> None:
    write_table(path, COLUMNS, [row.values() for row in rows])
