"""`mt2d prepare` from EDI files: synthetic files written with write_edi
(one of them broken), and the real surveys; both programs run on the
prepared folders."""
import json
import os
import subprocess
import sys

import numpy as np
import pytest

from conftest import REPO
from prepared import rms_of_log
from synthetic import Line, make_sites

edi_write = pytest.importorskip("mt2d.edi.write")
edi = pytest.importorskip("mt2d.edi.read")

PERIODS = np.logspace(-2.5, 3, 23)
LAYERED = ([100.0, 10.0, 1000.0], [1000.0, 4000.0])


def prepare_cli(bin_dir, *args):
    env = dict(os.environ, MT2D_BIN=str(bin_dir), PYTHONPATH=str(REPO))
    return subprocess.run([sys.executable, "-m", "mt2d", "prepare", *map(str, args)], cwd=REPO,
                          env=env, capture_output=True, text=True)


def run_programs(bin_dir, out):
    for program, cmd in (("vqn2di", [str(bin_dir / "vqn2di")]),
                         ("kf2d", [str(bin_dir / "kf2d"), str(out / "kf2d"), str(out / "kf2d" / "log")])):
        r = subprocess.run(cmd, cwd=out / program, capture_output=True, text=True)
        assert r.returncode == 0, f"{program}: {r.stdout[-2000:]}{r.stderr}"
    return {p: rms_of_log(out / p / "zhb_ITER_rms.log") for p in ("vqn2di", "kf2d")}


def write_survey(folder, sites):
    folder.mkdir()
    for s in sites:
        edi_write.write_edi(folder / f"{s.name}.edi", s)


def test_synthetic_edi_folder_with_a_broken_file(bin_dir, tmp_path):
    line = Line()
    write_survey(tmp_path / "edi", make_sites(line, PERIODS, LAYERED))
    (tmp_path / "edi" / "broken.edi").write_text(">HEAD\nDATAID=X\n>FREQ //2\n1.0\n")
    options = ["--periods", "10", "--start-layers", "100:1000,10:4000,1000", "--maxit", "0"]
    r = prepare_cli(bin_dir, tmp_path / "edi", tmp_path / "out", *options)
    assert r.returncode == 1 and "broken.edi, line 3: >FREQ announces 2 values" in r.stderr, r.stderr
    assert not (tmp_path / "out").exists()
    r = prepare_cli(bin_dir, tmp_path / "edi", tmp_path / "out", *options, "--skip-bad")
    assert r.returncode == 0, r.stderr
    assert "EDI files: 6 read, 1 refused" in r.stdout and "broken.edi" in r.stdout
    survey = json.loads((tmp_path / "out" / "kf2d" / "survey.json").read_text())
    assert survey["azimuth"] == pytest.approx(120.0, abs=1e-3)
    np.testing.assert_allclose([s["distance"] for s in survey["sites"]], line.distances, atol=1.0)
    # The commands the summary prints run the programs, from anywhere.
    for program in ("vqn2di", "kf2d"):
        command = next(l for l in r.stdout.splitlines() if l.startswith(f"  {program}: "))
        done = subprocess.run(command.split(": ", 1)[1], shell=True, cwd=tmp_path,
                              capture_output=True, text=True)
        assert done.returncode == 0, done.stdout[-2000:] + done.stderr
    rms = {p: rms_of_log(tmp_path / "out" / p / "zhb_ITER_rms.log") for p in ("vqn2di", "kf2d")}
    assert rms["kf2d"] < 0.01 and rms["vqn2di"] < 0.2, rms
    assert "START" in (tmp_path / "out" / "kf2d" / "kf2d.log").read_text()


@pytest.mark.parametrize("options, message", [
    (["--sites", "SY01,SY99"], "--sites: no site named SY99"),
    (["--period-list", "0.1,1e6"], "period 1e+06 s lies outside the range of the data"),
    (["--thin", "3", "--periods", "50"], "vqn2di takes at most 34 periods"),
])
def test_command_line_refusals_of_a_survey(bin_dir, tmp_path, options, message):
    write_survey(tmp_path / "edi", make_sites(Line(), PERIODS, LAYERED))
    r = prepare_cli(bin_dir, tmp_path / "edi", tmp_path / "out", *options)
    assert r.returncode == 1 and message in r.stderr, r.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == ["edi"]


def test_folder_without_a_usable_file(bin_dir, tmp_path):
    (tmp_path / "edi").mkdir()
    (tmp_path / "edi" / "a.edi").write_text("not an EDI file\n")
    r = prepare_cli(bin_dir, tmp_path / "edi", tmp_path / "out")
    assert r.returncode == 1
    assert "no usable EDI file" in r.stderr and "a.edi" in r.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == ["edi"]


# East Tennant: distances along the line from the survey's README (km).
ET_DISTANCES = {"ET088": 0.0, "ET089": 9.14, "ET099": 50.19, "ET105": 65.11, "ET116": 99.85}


def test_east_tennant_line(real_edi, bin_dir, tmp_path):
    from mt2d.geo import Projection
    from mt2d.profile import fit_profile
    sites, problems = edi.read_edi_folder(real_edi / "east-tennant")
    assert len(sites) == 29 and not problems
    proj = Projection.for_sites([s.lat for s in sites], [s.lon for s in sites])
    e, n = proj.to_map([s.lat for s in sites], [s.lon for s in sites])
    prof = fit_profile(e, n)
    d, _ = prof.place(e, n)
    assert proj.epsg == 32753
    assert prof.azimuth == pytest.approx(134.0, abs=0.1)
    assert (d.max() - d.min()) / 1000 == pytest.approx(99.85, abs=0.05)
    got = {s.name: d[i] / 1000 for i, s in enumerate(sites)}
    for name, km in ET_DISTANCES.items():
        assert got[name] == pytest.approx(km, abs=0.05), name
    # All 29 sites exceed vqn2di's 16 per data file: refused, with the choices.
    r = prepare_cli(bin_dir, real_edi / "east-tennant", tmp_path / "all")
    assert r.returncode == 1 and "--thin 16" in r.stderr and "--large" in r.stderr
    assert not (tmp_path / "all").exists()
    r = prepare_cli(bin_dir, real_edi / "east-tennant", tmp_path / "et", "--thin", "16",
                    "--periods", "10", "--maxit", "1")
    assert r.returncode == 0, r.stderr
    assert "Sites: 16 kept, 13 dropped" in r.stdout
    rms = run_programs(bin_dir, tmp_path / "et")
    assert "ITER =  1" in (tmp_path / "et" / "vqn2di" / "zhb_ITER_rms.log").read_text()
    # Both start from the same uniform earth: the same misfit of the same data.
    assert rms["vqn2di"] == pytest.approx(rms["kf2d"], rel=0.02), rms


def test_gabbs_valley_prepares_and_runs(real_edi, bin_dir, tmp_path):
    r = prepare_cli(bin_dir, real_edi / "gabbs-valley", tmp_path / "gv", "--periods", "12", "--maxit", "1")
    assert r.returncode == 0, r.stderr
    assert "Sites: 8 kept, 0 dropped" in r.stdout and "ZROT 347.5" in r.stdout
    survey = json.loads((tmp_path / "gv" / "vqn2di" / "survey.json").read_text())
    assert survey["epsg"] == 32611 and survey["azimuth"] == pytest.approx(90.6, abs=0.1)
    run_programs(bin_dir, tmp_path / "gv")
