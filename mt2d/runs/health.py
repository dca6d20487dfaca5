"""How a finished run ended, in words: what the pictures and the text
output of `mt2d plot` and `mt2d compare` say beside the section, so that a
run that ended badly is not read as if it had not.

  - media at a bound (kf2d): free media whose final resistivity lies at the
    run's PMIN or PMAX (within BOUND_TOLERANCE decades): the data pushed
    them as far as the run lets them go, and their value says only that;
  - a stall: the run ended with STALLED_TRIALS or more rejected trials in a
    row (kf2d, whose rejected trials the rms log marks), or its rms fell by
    less than STALL_FALL (relative) over its last STALL_UPDATES accepted
    updates (under 1 % an update) while still above the target;
and the rms the run ended at, beside its target.
"""
from __future__ import annotations

from dataclasses import dataclass, field

import numpy as np

from mt2d.errors import Mt2dError

BOUND_TOLERANCE = 0.005     # decades
STALLED_TRIALS = 2
STALL_UPDATES = 3
STALL_FALL = 0.03


@dataclass
class Health:
    """What the pictures and text output say of a run's end."""
    rms: float | None = None
    target: float | None = None
    warnings: list[str] = field(default_factory=list)

    def line(self, label: str) -> str:
        rms = "" if self.rms is None else f"rms {self.rms:.3g}" + (
            f" (target {self.target:g})" if self.target is not None else "")
        return f"{label}: {rms}" + ("; " + "; ".join(self.warnings) if self.warnings else "")


def media_at_bounds(rho: np.ndarray, free: np.ndarray, pmin: float, pmax: float) -> tuple[list[int], list[int]]:
    """0-based indices of the free media at the lower and at the upper bound."""
    with np.errstate(divide="ignore", invalid="ignore"):
        lr = np.log10(np.asarray(rho, float))
    low = free & (np.abs(lr - np.log10(pmin)) <= BOUND_TOLERANCE)
    high = free & (np.abs(lr - np.log10(pmax)) <= BOUND_TOLERANCE)
    return [int(i) for i in np.flatnonzero(low)], [int(i) for i in np.flatnonzero(high)]


def _numbers(indices: list[int], most: int = 8) -> str:
    shown = ", ".join(str(i + 1) for i in indices[:most])
    return shown + (f" and {len(indices) - most} more" if len(indices) > most else "")


def bound_warning(rho, free, pmin: float, pmax: float) -> str | None:
    low, high = media_at_bounds(rho, free, pmin, pmax)
    n = len(low) + len(high)
    if not n:
        return None
    parts = []
    if low:
        parts.append(f"{len(low)} at {pmin:g} ohm-m (media {_numbers(low)})")
    if high:
        parts.append(f"{len(high)} at {pmax:g} ohm-m (media {_numbers(high)})")
    return (f"{n} of {int(np.count_nonzero(free))} media end at a bound of the run: " + ", ".join(parts) +
            "; their values are the bound's, not the data's")


def stall_warnings(history) -> list[str]:
    """The stall of a run's rms log (History), in words."""
    out = []
    accepted = np.asarray(history.accepted, bool)
    rms = np.asarray(history.rms, float)
    trailing = 0
    for ok in accepted[::-1]:
        if ok:
            break
        trailing += 1
    rejected = int(np.count_nonzero(~accepted))
    if trailing >= STALLED_TRIALS:
        out.append(f"stalled: its last {trailing} trials were rejected ({rejected} of {len(accepted)} "
                   "models evaluated)")
    kept = rms[accepted]
    target = history.target_rms
    above = target is None or (kept.size and kept[-1] > target)
    if kept.size > STALL_UPDATES and above:
        fall = 1.0 - kept[-1] / kept[-1 - STALL_UPDATES]
        if fall < STALL_FALL:
            out.append(f"the rms no longer falls ({kept[-1 - STALL_UPDATES]:.3g} to {kept[-1]:.3g} over the "
                       f"last {STALL_UPDATES} updates): more updates will not bring it to the target")
    return out


def run_health(run) -> Health:
    """The words for a finished run (either program's reader)."""
    health = Health()
    history = None
    if not getattr(run, "forward", False):
        try:
            history = run.history()
        except Mt2dError:                  # a run without its rms log: nothing to say of its end
            history = None
    if history is not None and len(history.rms):
        accepted = np.asarray(history.accepted, bool)
        if accepted.any():
            health.rms = float(np.asarray(history.rms)[accepted][-1])
        health.target = history.target_rms
        health.warnings += stall_warnings(history)
    bounds = getattr(run, "media_bounds", None)
    if bounds is not None:
        found = bounds()
        if found is not None:
            warning = bound_warning(*found)
            if warning:
                health.warnings.insert(0, warning)
    return health
