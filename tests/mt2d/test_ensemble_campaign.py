"""A tiny ensemble of the survey example run as a campaign (a local
cluster of one worker on 127.0.0.1): the members, the files of each
ensemble, the fit bands over the unperturbed data, a rerun that only
remakes the results, and a member that failed."""
import csv
import json
import shutil

import numpy as np
import pytest

from conftest import REPO  # noqa: F401
from ensemble_plans import SURVEY_EDI, tiny_ensemble_plan

pytest.importorskip("distributed")
pytestmark = pytest.mark.slow            # a campaign on a local cluster

from test_campaign_cluster import campaign, finish  # noqa: E402
from mt2d.campaign.plan import read_plan  # noqa: E402
from mt2d.campaign.runs import campaign_runs  # noqa: E402
from mt2d.campaign.store import Store  # noqa: E402
from mt2d.campaign.summary import summarise  # noqa: E402
from mt2d.edi.read import read_edi_folder  # noqa: E402
from mt2d.campaign.ensembles import CELL_COLUMNS, ENSEMBLE_FILES, write_ensembles  # noqa: E402
from mt2d.ensemble.stats import ENSEMBLE_GRID  # noqa: E402
from mt2d.prepare.command import Options, prepare_sites  # noqa: E402
from prepared import read_vqn2di_data  # noqa: E402


@pytest.fixture(scope="module")
def tiny(tmp_path_factory, bin_dir):
    folder = tmp_path_factory.mktemp("ensemble")
    plan = tiny_ensemble_plan(folder)
    out = folder / "campaign"
    p = campaign(plan, out, bin_dir, "--workers", "1")
    output = finish(p)
    assert p.returncode == 0, output
    return plan, out, output


def rows(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def ensembles(out):
    return sorted(p for p in (out / "ensembles").iterdir())


def test_every_member_ran_with_its_sensitivity_and_each_ensemble_has_its_files(tiny):
    plan, out, output = tiny
    runs = campaign_runs(read_plan(plan))
    assert len(runs) == 6 and "6 to run" in output
    for run in runs:
        folder = out / "runs" / run.name
        assert (folder / "sensitivity_rss.txt").is_file()
        record = json.loads((folder / "run.json").read_text())
        assert (record["member"], record["seed"], record["start_rho"]) == (run.member, run.seed, run.start_rho)
    assert [p.name for p in ensembles(out)] == sorted({r.ensemble for r in runs})
    for folder in ensembles(out):
        assert {p.name for p in folder.iterdir()} == set(ENSEMBLE_FILES)
        members = rows(folder / "members.csv")
        assert [m["member"] for m in members] == ["1", "2", "3"]
        assert all(m["status"] == "finished" and m["in_statistics"] == "1" for m in members)
        assert all(float(m["final_rms"]) > 0 and m["reached_target"] in ("0", "1") for m in members)
        cells = rows(folder / "cells.csv")
        assert len(cells) == ENSEMBLE_GRID[0] * ENSEMBLE_GRID[1] and list(cells[0]) == list(CELL_COLUMNS)
        assert all(c["members"] == "3" for c in cells)
        record = json.loads((folder / "ensemble.json").read_text())
        assert record["members"]["planned"] == record["members"]["in_statistics"] == 3
        assert record["members"]["left_out"] == {}
        assert record["mask"]["members_with_sensitivity"] == 3
        assert record["grid"]["depth_km"] == pytest.approx(float(cells[-1]["depth_km"]) +
                                                         0.5 * record["grid"]["depth_km"] / ENSEMBLE_GRID[0], rel=1e-4)
        assert 0 < record["cells"]["resolved"] <= record["cells"]["with_statistics"] == len(cells)
    for stem in ("ensemble_line", "ensemble_line_fits_1"):
        assert (out / "plots" / f"{stem}.png").is_file()


def test_the_bands_lie_over_the_unperturbed_data(tiny, tmp_path):
    plan, out, _ = tiny
    folder = next(p for p in ensembles(out) if "vqn2di" in p.name)
    sites, problems = read_edi_folder(SURVEY_EDI)
    o = Options(**read_plan(plan).prepare, azimuth=60.0, sites=[s.name for s in sites])   # as the profile
    prepare_sites(sites, problems, SURVEY_EDI, tmp_path / "plain", o)
    plain = read_vqn2di_data(tmp_path / "plain" / "vqn2di" / "te.dat")
    assert (folder / "data" / "te.dat").read_bytes() == (tmp_path / "plain" / "vqn2di" / "te.dat").read_bytes()
    member = read_vqn2di_data(out / "runs" / f"{folder.name}_m01" / "te.dat")
    bands = [b for b in rows(folder / "bands.csv") if b["component"] == "te_rho"]
    first_site = [b for b in bands if b["site"] == bands[0]["site"]]
    assert [float(b["observed"]) for b in first_site] == pytest.approx([r[1] for r in plain[1]], rel=1e-5)
    assert [float(b["observed"]) for b in first_site] != pytest.approx([r[1] for r in member[1]], rel=1e-5)
    for b in bands:
        assert float(b["p16"]) <= float(b["median"]) <= float(b["p84"]) and b["members"] == "3"


def test_a_rerun_runs_nothing_and_remakes_the_same_results(tiny, bin_dir):
    plan, out, _ = tiny
    before = {p: p.read_bytes() for f in ensembles(out) for p in f.glob("*.*")}
    p = campaign(plan, out, bin_dir, "--workers", "1")
    output = finish(p)
    assert p.returncode == 0 and "6 finished before, 0 to run" in output, output
    after = {p: p.read_bytes() for f in ensembles(out) for p in f.glob("*.*")}
    assert after == before


def test_a_failed_member_is_named_and_the_statistics_rest_on_the_others(tiny, tmp_path):
    plan_path, out, _ = tiny
    copy = tmp_path / "campaign"
    shutil.copytree(out, copy)
    plan = read_plan(plan_path)
    runs = campaign_runs(plan)
    lost = next(r for r in runs if r.program == "kf2d" and r.member == 2)
    (copy / "failed").mkdir()
    shutil.move(copy / "runs" / lost.name, copy / "failed" / lost.name)
    store = Store(copy, plan)
    store.open(runs)
    _, lines = write_ensembles(store, summarise(store, runs))
    assert any(text.startswith(f"{lost.ensemble}: 2 of 3 members (1 left out: m02)") for text in lines), lines
    folder = copy / "ensembles" / lost.ensemble
    record = json.loads((folder / "ensemble.json").read_text())
    assert record["members"]["in_statistics"] == 2 and record["members"]["left_out"] == {lost.name: "failed"}
    members = {m["name"]: m for m in rows(folder / "members.csv")}
    assert members[lost.name]["status"] == "failed" and members[lost.name]["in_statistics"] == "0"
    assert {c["members"] for c in rows(folder / "cells.csv")} == {"2"}
    # the other program's ensemble is whole, and its files are those of the campaign
    other = next(p.name for p in ensembles(copy) if p.name != lost.ensemble)
    for name in ("cells.csv", "bands.csv", "ensemble.json"):
        assert (copy / "ensembles" / other / name).read_bytes() == (out / "ensembles" / other / name).read_bytes()
    assert np.isfinite([float(c["median"]) for c in rows(folder / "cells.csv")]).all()
