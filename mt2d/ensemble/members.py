"""The [ensemble] table of a campaign plan and what it makes of each run:
N members, each a run of its own with its own seed.

    [ensemble]
    members = 32                   how many members each run of the plan becomes
    seed = 1                       the ensemble's seed (default 1)
    perturb = true                 data perturbed by Gaussian noise of their errors
    start_rho = [30.0, 3000.0]     uniform start, log-uniform in this range (ohm-m)
    tau = [1.0, 10.0]              vqn2di's smoothing weight, log-uniform (optional)
    kf2d_damping = [0.02, 0.2]     kf2d's starting Marquardt factor, log-uniform (optional)
    depth = 12.0                   km: the statistics down to this depth
                                   (default: the depth the data reach)

Member k (1..N) has the seed member_seed(seed, k), a number 0..2^32-1
made by numpy's SeedSequence([seed, k]); from it alone come its data noise
(mt2d prepare --perturb SEED) and its drawn values: the uniform numbers
u0, u1, u2 of numpy's default_rng([SEED, 0]) give the start, tau and the
Marquardt factor as lo (hi / lo)^u, rounded to four significant digits
(what the files are written with).  Member k of every run of the plan
(vqn2di's and kf2d's, every profile) has the same seed: the two programs'
ensembles see the same noise and the same starts.  The values are drawn
on the client, so a member's input folder, and thus its files, do not
depend on which worker runs it or how many there are.
"""
from __future__ import annotations

import math
from dataclasses import dataclass

import numpy as np


MAX_MEMBERS = 999
RANGES = ("start_rho", "tau", "kf2d_damping")
KEYS = {"members", "seed", "perturb", "depth", *RANGES}


@dataclass(frozen=True)
class EnsembleSpec:
    members: int
    seed: int = 1
    perturb: bool = True
    start_rho: tuple[float, float] | None = None      # ohm-m
    tau: tuple[float, float] | None = None
    kf2d_damping: tuple[float, float] | None = None
    depth: float | None = None                          # km

    def varies(self) -> list[str]:
        """What differs between members, in words."""
        out = ["data (Gaussian noise of their errors)"] if self.perturb else []
        names = {"start_rho": "starting resistivity", "tau": "vqn2di tau",
                 "kf2d_damping": "kf2d starting Marquardt factor"}
        out += [f"{names[k]} log-uniform in {lo:g}..{hi:g}" for k in RANGES
                if (r := getattr(self, k)) is not None for lo, hi in [r]]
        return out


def member_seed(seed: int, k: int) -> int:
    """The seed of member k (1-based) of an ensemble of seed `seed`."""
    return int(np.random.SeedSequence([seed, k]).generate_state(1)[0])


def drawn(spec: EnsembleSpec, seed: int) -> dict[str, float]:
    """The values a member of seed `seed` takes from the ranges the
    ensemble gives (start_rho, tau, kf2d_damping), four digits each."""
    u = np.random.default_rng([seed, 0]).random(len(RANGES))
    out = {}
    for key, ui in zip(RANGES, u):
        r = getattr(spec, key)
        if r is not None:
            lo, hi = r
            out[key] = float(f"{lo * (hi / lo) ** float(ui):.4g}")
    return out


def member_label(k: int, n: int) -> str:
    """m01, m02, ... (as many digits as the largest number needs, at least two)."""
    return f"m{k:0{max(2, len(str(n)))}d}"


# --- the plan's table -------------------------------------------------------------

def _is_number(v) -> bool:
    return isinstance(v, (int, float)) and not isinstance(v, bool) and math.isfinite(v)


def parse_ensemble(table, refuse) -> EnsembleSpec:
    """The [ensemble] table; `refuse(key, value, why)` raises the plan's error."""
    if not isinstance(table, dict):
        refuse("ensemble", table, "must be a table")
    for key in table:
        if key not in KEYS:
            refuse(f"ensemble.{key}", table[key], f"unknown key (known: {', '.join(sorted(KEYS))})")
    n = table.get("members")
    if not (isinstance(n, int) and not isinstance(n, bool) and 2 <= n <= MAX_MEMBERS):
        refuse("ensemble.members", n, f"a whole number of members, 2..{MAX_MEMBERS}")
    seed = table.get("seed", 1)
    if not (isinstance(seed, int) and not isinstance(seed, bool) and 0 <= seed < 2 ** 63):
        refuse("ensemble.seed", seed, "a whole number, 0 or more")
    perturb = table.get("perturb", True)
    if not isinstance(perturb, bool):
        refuse("ensemble.perturb", perturb, "true or false")
    ranges = {}
    for key in RANGES:
        if key not in table:
            continue
        r = table[key]
        if not (isinstance(r, list) and len(r) == 2 and all(_is_number(v) and v > 0 for v in r)
                and r[0] < r[1]):
            refuse(f"ensemble.{key}", r, "[LOW, HIGH], two positive numbers, LOW < HIGH")
        ranges[key] = (float(r[0]), float(r[1]))
    depth = table.get("depth")
    if depth is not None and not (_is_number(depth) and depth > 0):
        refuse("ensemble.depth", depth, "a positive depth in km")
    if not perturb and not ranges:
        refuse("ensemble", table, "nothing varies between the members: perturb the data or give a range")
    return EnsembleSpec(n, seed, perturb, depth=None if depth is None else float(depth), **ranges)


def check_sweep(spec: EnsembleSpec, swept_keys, refuse) -> None:
    """A value the ensemble draws cannot be swept as well."""
    for key in RANGES:
        if getattr(spec, key) is not None and key in swept_keys:
            refuse(f"sweep.{key}", swept_keys[key], f"drawn by the ensemble (ensemble.{key}); not swept too")
