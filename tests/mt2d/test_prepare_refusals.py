"""Bad input to `prepare`: each case gives its message, and no output
folder (nor a temporary one) is left behind."""
import subprocess
import sys

import numpy as np
import pytest

from conftest import REPO
from mt2d.kf2d import write_inputs as kf2d_files
from mt2d.errors import FileProblem, Mt2dError
from mt2d.folders import write_marker
from prepared import prepare
from synthetic import Line, make_sites

PERIODS = np.logspace(-2, 3, 11)
LAYERED = ([100.0, 10.0, 1000.0], [1000.0, 4000.0])


def sites(n=6):
    return make_sites(Line(distances=tuple(2000.0 * np.arange(n))), PERIODS, LAYERED)


def nothing_left(tmp_path):
    return [p.name for p in tmp_path.iterdir() if p.name != "edi"] == []


CASES = [  # sites, options, message
    ([], {}, "no usable EDI file\n  bad.edi, line 3: no >HEAD"),
    (sites(), {"sites": ["SY01", "XX9"]}, "--sites: no site named XX9"),
    (sites(), {"azimuth": 400.0}, "--azimuth 400: an angle must lie in 0..360 degrees"),
    (sites(), {"strike": -5.0}, "--strike -5: an angle must lie in 0..360 degrees"),
    (sites(), {"period_list": [0.1, 1e5]}, "period 100000 s lies outside the range of the data"),
    (sites(), {"periods": 0}, "--periods 0: at least one period is needed"),
    (sites(), {"floor": -1.0}, "--floor -1: must be positive"),
    # errors written from the floors must lie in the programs' 1e-6 .. 1e6
    (sites(), {"floor": 1e-5}, "--floor 1e-05: the errors written from it would lie outside the "
                               "programs' range 1e-6 .. 1e6; give 0.000115 .. 1.75e+06 percent"),
    (sites(), {"floor": 60.0}, "--floor 60: the apparent resistivity floor would be 120 %, above the 100 % vqn2di takes"),
    (sites(), {"tipper_floor": 1e-7}, "--tipper-floor 1e-07: outside the programs' range 1e-6 .. 1e6"),
    (sites(), {"media_fraction": 0.0}, "--media-fraction 0: must be positive"),
    (sites(), {"block_width": -1.0}, "--block-width -1: must be positive"),
    (sites(), {"media_fraction": 0.001}, "give a larger --media-fraction"),
    (sites(), {"start_rho": 10.0, "start_layers": "10:100,1"}, "either --start-rho or --start-layers"),
    (sites(), {"start_layers": "10:100:3,1"}, 'write rho:thickness for each layer'),
    (sites(), {"maxit": 99}, "--maxit 99: give 0..98"),
    (sites(17), {}, "vqn2di takes at most 16 sites per data file; this survey needs 17: thin the sites "
                    "evenly with --thin 16 or choose them with --sites, or prepare for the programs' "
                    "--large option with --large"),
    (sites(6), {"periods": 40, "period_list": None}, "vqn2di takes at most 34 periods"),
    (sites(6), {"thin": 1}, "--thin 1: keep at least two sites"),
    (sites(3) + sites(2), {}, "more than one file holds the site SY01, SY02"),
]


@pytest.mark.parametrize("site_list, options, message", CASES)
def test_refusals_leave_nothing_behind(tmp_path, site_list, options, message):
    problems = [FileProblem("bad.edi", "no >HEAD", line=3)]
    with pytest.raises(Mt2dError) as err:
        prepare(tmp_path, site_list, problems=problems, skip_bad=True, **options)
    assert message in str(err.value)
    assert nothing_left(tmp_path)


def test_periods_beyond_vqn2di_are_accepted_with_large(tmp_path):
    outcome = prepare(tmp_path, sites(17), large=True)
    assert "--large" in "\n".join(outcome.lines)
    assert (tmp_path / "out" / "vqn2di" / "vqn2di_params").exists()


def test_thinning_keeps_the_ends_and_says_so(tmp_path):
    outcome = prepare(tmp_path, sites(17), thin=5)
    text = "\n".join(outcome.lines)
    assert "Sites: 5 kept, 12 dropped" in text
    assert "dropped SY02: thinned out (--thin 5)" in text
    for kept in ("SY01", "SY05", "SY09", "SY13", "SY17"):
        assert f"  {kept} " in text


def test_existing_folder_is_refused_unless_forced(tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    (out / "old.txt").write_text("keep me")
    for force in (False, True):
        with pytest.raises(Mt2dError, match="was not made by mt2d"):
            prepare(tmp_path, sites(), force=force)
    write_marker(out, "prepare")
    with pytest.raises(Mt2dError, match="exists and is not empty"):
        prepare(tmp_path, sites())
    assert (out / "old.txt").exists()
    prepare(tmp_path, sites(), force=True)
    assert not (out / "old.txt").exists() and (out / "kf2d" / "in2dmt").exists()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["out"]


def test_a_failure_while_writing_leaves_nothing(tmp_path, monkeypatch):
    def broken(*args, **kwargs):
        raise OSError("disk full")
    monkeypatch.setattr(kf2d_files, "write_all", broken)
    with pytest.raises(OSError):
        prepare(tmp_path, sites())
    assert nothing_left(tmp_path)


def run_cli(*args):
    return subprocess.run([sys.executable, "-m", "mt2d", "prepare", *map(str, args)], cwd=REPO,
                          capture_output=True, text=True)


@pytest.mark.parametrize("extra, message", [
    (["--azimuth", "-3"], "--azimuth -3: an angle must lie in 0..360 degrees"),
    (["--origin", "1,2,3"], '--origin "1,2,3": give LAT,LON or EASTING,NORTHING'),
    (["--period-list", "1,x"], '--period-list "1,x": give numbers separated by commas'),
    ([], "no such folder"),
])
def test_command_line_refusals(tmp_path, extra, message):
    r = run_cli(tmp_path / "missing", tmp_path / "out", *extra)
    assert r.returncode == 1
    assert r.stderr.startswith("mt2d prepare: ") and message in r.stderr
    assert not (tmp_path / "out").exists()


def test_command_line_refuses_an_existing_folder(tmp_path):
    (tmp_path / "out").mkdir()
    (tmp_path / "out" / "x").write_text("")
    r = run_cli(tmp_path / "edi", tmp_path / "out")
    assert r.returncode == 1 and "exists, is not empty and was not made by mt2d" in r.stderr
