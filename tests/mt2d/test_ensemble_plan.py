"""The [ensemble] table of a campaign plan: its refusals, the members it
makes of each run (names, seeds, drawn values) and their input folders."""
import json
import math
import tarfile
import io

import numpy as np
import pytest

from conftest import REPO
from mt2d.campaign.inputs import Preparer
from mt2d.campaign.plan import PlanError, parse_plan
from mt2d.campaign.runs import campaign_runs
from mt2d.ensemble.members import EnsembleSpec, drawn, member_seed

SURVEY_EDI = REPO / "examples" / "survey" / "edi"


def doc(ensemble, sweep=None, programs=("vqn2di", "kf2d")):
    d = {"edi": str(SURVEY_EDI), "programs": list(programs), "prepare": {"periods": 4},
         "profiles": [{"name": "line", "azimuth": 60.0, "corridor": 1000.0}], "ensemble": ensemble}
    if sweep is not None:
        d["sweep"] = sweep
    return d


@pytest.mark.parametrize("ensemble, sweep, named", [
    ({}, None, "ensemble.members = None"),
    ({"members": 1}, None, "ensemble.members = 1"),
    ({"members": 2.0}, None, "ensemble.members = 2.0"),
    ({"members": True}, None, "ensemble.members = True"),
    ({"members": 4, "seed": -3}, None, "ensemble.seed = -3"),
    ({"members": 4, "seed": "x"}, None, "ensemble.seed = 'x'"),
    ({"members": 4, "perturb": "yes"}, None, "ensemble.perturb = 'yes'"),
    ({"members": 4, "start_rho": [3000.0, 30.0]}, None, "ensemble.start_rho = [3000.0, 30.0]"),
    ({"members": 4, "start_rho": [0.0, 30.0]}, None, "ensemble.start_rho = [0.0, 30.0]"),
    ({"members": 4, "tau": [1.0]}, None, "ensemble.tau = [1.0]"),
    ({"members": 4, "kf2d_damping": "0.1"}, None, "ensemble.kf2d_damping = '0.1'"),
    ({"members": 4, "depth": -1.0}, None, "ensemble.depth = -1.0"),
    ({"members": 4, "noise": 2.0}, None, "ensemble.noise = 2.0"),
    ({"members": 4, "perturb": False}, None, "nothing varies between the members"),
    ({"members": 4, "start_rho": [30.0, 3000.0]}, {"start_rho": [100.0]}, "sweep.start_rho = [100.0]"),
    ({"members": 4, "tau": [1.0, 10.0]}, {"tau": [3.0]}, "sweep.tau = [3.0]"),
    ([4], None, "ensemble = [4]"),
])
def test_bad_ensembles_are_refused_naming_key_and_value(tmp_path, ensemble, sweep, named):
    with pytest.raises(PlanError) as refused:
        parse_plan(tmp_path / "plan.toml", doc(ensemble, sweep))
    assert named in str(refused.value) and "plan.toml" in str(refused.value)


def test_members_share_seeds_and_starts_across_programs_and_carry_their_draws(tmp_path):
    plan = parse_plan(tmp_path / "p.toml", doc({"members": 12, "seed": 5, "start_rho": [10.0, 1000.0],
                                                "tau": [1.0, 100.0]}, {"iterations": [3]}))
    runs = campaign_runs(plan)
    assert len(runs) == 24
    vq = [r for r in runs if r.program == "vqn2di"]
    kf = [r for r in runs if r.program == "kf2d"]
    assert [r.name for r in vq[:2]] == ["line_vqn2di_tauens_rhoens_it3_m01", "line_vqn2di_tauens_rhoens_it3_m02"]
    assert kf[11].name == "line_kf2d_fmrq0.05_rhoens_it3_m12"        # kf2d's damping is not drawn here
    assert {r.ensemble for r in vq} == {"line_vqn2di_tauens_rhoens_it3"}
    assert [r.seed for r in vq] == [r.seed for r in kf] == [member_seed(5, k) for k in range(1, 13)]
    assert [r.start_rho for r in vq] == [r.start_rho for r in kf]
    assert len({r.seed for r in vq}) == 12 and len({r.start_rho for r in vq}) == 12
    for r in vq:
        assert 10.0 <= r.start_rho <= 1000.0 and 1.0 <= r.tau <= 100.0
        assert float(f"{r.start_rho:.4g}") == r.start_rho            # what the files are written with
    assert all(r.kf2d_damping == 0.05 and r.tau is None for r in kf)
    # the same plan again: the same members
    assert campaign_runs(parse_plan(tmp_path / "p.toml", doc({"members": 12, "seed": 5, "start_rho": [10.0, 1000.0],
                                                              "tau": [1.0, 100.0]}, {"iterations": [3]}))) == runs


def test_drawn_values_are_log_uniform_over_the_range():
    spec = EnsembleSpec(2, start_rho=(1.0, 10000.0))
    logs = np.log10([drawn(spec, member_seed(1, k))["start_rho"] for k in range(1, 2001)])
    counts, _ = np.histogram(logs, bins=4, range=(0.0, 4.0))
    assert logs.min() >= 0.0 and logs.max() <= 4.0
    assert all(abs(c - 500) < 80 for c in counts), counts      # a quarter in each decade


def test_the_fingerprint_follows_what_makes_the_runs(tmp_path):
    def fp(**ens):
        return parse_plan(tmp_path / "p.toml", doc({"members": 4, **ens})).fingerprint()
    base = fp()
    assert fp() == base
    for changed in ({"members": 5}, {"seed": 2}, {"start_rho": [1.0, 2.0]}, {"perturb": False, "tau": [1.0, 2.0]}):
        assert fp(**changed) != base, changed
    assert fp(depth=20.0) == base             # the statistics' depth makes no run
    plain = doc({"members": 4})
    del plain["ensemble"]
    assert parse_plan(tmp_path / "p.toml", plain).fingerprint() != base


def _files(data: bytes) -> dict[str, bytes]:
    with tarfile.open(fileobj=io.BytesIO(data)) as tar:
        return {m.name: tar.extractfile(m).read() for m in tar.getmembers()}


@pytest.mark.parametrize("perturb", [True, False])
def test_a_members_inputs_are_its_seeds(tmp_path, perturb):
    ens = {"members": 2, "start_rho": [30.0, 3000.0], "kf2d_damping": [0.01, 1.0]}
    if not perturb:
        ens["perturb"] = False
    plan = parse_plan(tmp_path / "p.toml", doc(ens, {"iterations": [2]}))
    runs = campaign_runs(plan)
    preparer = Preparer(plan)
    by = {r.name: _files(preparer.inputs(r)) for r in runs}
    vq1, vq2 = (by[r.name] for r in runs if r.program == "vqn2di")
    kf1 = next(by[r.name] for r in runs if r.program == "kf2d")
    kf_run = next(r for r in runs if r.program == "kf2d")
    assert (vq1["te.dat"] != vq2["te.dat"]) == perturb
    assert (b"seed %d" % kf_run.seed in kf1["README.txt"]) == perturb
    assert f"{kf_run.kf2d_damping:g}" in kf1["i2mtpr"].decode().split("\n")[1].split()
    assert f"{kf_run.start_rho:g}" in kf1["README.txt"].decode()
    assert by == {r.name: _files(preparer.inputs(r)) for r in runs}     # the same bytes again
    assert not math.isnan(kf_run.kf2d_damping)
    assert json.dumps([r.seed for r in runs])     # plain numbers, for run.json
