"""The runs of a campaign: every combination of profile, program and swept
values, each with a name that is also its folder's name.

    <profile>_vqn2di_tau<T>_rho<R>_it<N>     (rho: "med" for the median start)
    <profile>_kf2d_fmrq<F>_rho<R>_it<N>

tau applies to vqn2di only and kf2d_damping to kf2d only, so a kf2d run is
not repeated for every tau.
"""
from __future__ import annotations

import itertools
from dataclasses import dataclass

from mt2d.campaign.plan import Plan


@dataclass(frozen=True)
class Run:
    name: str
    program: str
    profile: str
    start_rho: float | None
    iterations: int
    tau: float | None = None                 # vqn2di
    kf2d_damping: float | None = None        # kf2d

    @property
    def swept(self) -> float | None:
        """The regularisation value of the run's trade-off curve."""
        return self.tau if self.program == "vqn2di" else self.kf2d_damping


def _g(v: float | None) -> str:
    return "med" if v is None else f"{v:g}"


def run_name(profile: str, program: str, swept: float, start_rho: float | None, iterations: int) -> str:
    key = "tau" if program == "vqn2di" else "fmrq"
    return f"{profile}_{program}_{key}{_g(swept)}_rho{_g(start_rho)}_it{iterations}"


def campaign_runs(plan: Plan) -> list[Run]:
    runs = []
    s = plan.sweep
    for profile, program, rho, n in itertools.product(plan.profiles, plan.programs, s["start_rho"],
                                                      s["iterations"]):
        key = "tau" if program == "vqn2di" else "kf2d_damping"
        for value in s[key]:
            runs.append(Run(run_name(profile.name, program, value, rho, n), program, profile.name, rho, n,
                            **{key: value}))
    return runs
