"""The runs of a campaign: every combination of profile, program and swept
values, each with a name that is also its folder's name.

    <profile>_vqn2di_tau<T>_rho<R>_it<N>     (rho: "med" for the median start)
    <profile>_kf2d_fmrq<F>_rho<R>_it<N>

tau applies to vqn2di only and kf2d_damping to kf2d only, so a kf2d run is
not repeated for every tau.

With an [ensemble] table every such run is an ensemble of N members named
<run>_m01 .. <run>_mNN, where <run> shows "ens" for a value the ensemble
draws (line_vqn2di_tau3_rhoens_it20_m07); each member carries its seed
and its drawn values.
"""
from __future__ import annotations

import dataclasses
import itertools
from dataclasses import dataclass

from mt2d.campaign.plan import Plan
from mt2d.ensemble.members import EnsembleSpec, drawn, member_label, member_seed


@dataclass(frozen=True)
class Run:
    name: str
    program: str
    profile: str
    start_rho: float | None
    iterations: int
    tau: float | None = None                 # vqn2di
    kf2d_damping: float | None = None        # kf2d
    ensemble: str | None = None              # the ensemble of a member, its number and seed
    member: int | None = None
    seed: int | None = None

    @property
    def swept(self) -> float | None:
        """The regularisation value of the run's trade-off curve."""
        return self.tau if self.program == "vqn2di" else self.kf2d_damping


DRAWN = "ens"       # in a name: the value the ensemble draws for each member


def _g(v: float | str | None) -> str:
    return "med" if v is None else v if isinstance(v, str) else f"{v:g}"


def run_name(profile: str, program: str, swept: float | str, start_rho: float | str | None,
             iterations: int) -> str:
    key = "tau" if program == "vqn2di" else "fmrq"
    return f"{profile}_{program}_{key}{_g(swept)}_rho{_g(start_rho)}_it{iterations}"


def campaign_runs(plan: Plan) -> list[Run]:
    runs = []
    s = plan.sweep
    for profile, program, rho, n in itertools.product(plan.profiles, plan.programs, s["start_rho"],
                                                      s["iterations"]):
        key = "tau" if program == "vqn2di" else "kf2d_damping"
        for value in s[key]:
            run = Run(run_name(profile.name, program, value, rho, n), program, profile.name, rho, n,
                      **{key: value})
            runs += members(run, plan.ensemble) if plan.ensemble else [run]
    return runs


def members(run: Run, spec: EnsembleSpec) -> list[Run]:
    """The members of the ensemble made of `run`."""
    key = "tau" if run.program == "vqn2di" else "kf2d_damping"
    drawn_keys = {k for k in ("start_rho", key) if getattr(spec, k) is not None}
    name = run_name(run.profile, run.program, DRAWN if key in drawn_keys else run.swept,
                    DRAWN if "start_rho" in drawn_keys else run.start_rho, run.iterations)
    out = []
    for k in range(1, spec.members + 1):
        seed = member_seed(spec.seed, k)
        values = {v: x for v, x in drawn(spec, seed).items() if v in drawn_keys}
        out.append(dataclasses.replace(run, name=f"{name}_{member_label(k, spec.members)}", ensemble=name,
                                       member=k, seed=seed, **values))
    return out
