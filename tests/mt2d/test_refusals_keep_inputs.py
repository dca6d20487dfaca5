"""Commands that would destroy the user's files or give nonsense are refused:
each case gives its message and exit status 1, and every file under the
test's folder (the inputs, any earlier output) is byte for byte as before."""
import hashlib
import shutil
from pathlib import Path

import numpy as np
import pytest

from block_runs import vqn2di_block  # noqa: F401
from mt2d.edi.write import write_edi
from mt2d.folders import MARKER, write_marker
from synthetic import Line, make_sites
from test_cli import run_mt2d

PERIODS = np.logspace(-3, 0, 10)          # short periods: a mesh a few profile lengths wide
LAYERED = ([100.0, 10.0, 1000.0], [1000.0, 4000.0])
BROKEN = ">HEAD\nDATAID=X\n>FREQ //2\n1.0\n"


def write_sites(folder: Path, line: Line = Line()) -> Path:
    folder.mkdir(parents=True, exist_ok=True)
    for s in make_sites(line, PERIODS, LAYERED):
        write_edi(folder / f"{s.name}.edi", s)
    return folder


def hashes(root: Path) -> dict[str, str]:
    return {str(p.relative_to(root)): hashlib.sha256(p.read_bytes()).hexdigest()
            for p in sorted(root.rglob("*")) if p.is_file()}


def foreign(folder: Path) -> Path:
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "notes.txt").write_text("the user's own file\n")
    return folder


def made_by(folder: Path, command: str) -> Path:
    foreign(folder)
    write_marker(folder, command)
    return folder


def setup_edi(t):
    write_sites(t / "edi")


def setup_broken(t):
    write_sites(t / "edi")
    (t / "edi" / "broken.edi").write_text(BROKEN)
    (t / "edi" / "empty.edi").write_text("")


def prepared_then_run(t):
    """A prepared folder in which both programs have since written results."""
    setup_edi(t)
    assert run_mt2d("prepare", str(t / "edi"), str(t / "out")).returncode == 0
    (t / "out" / "vqn2di" / "model_001.rit").write_text("an inversion's result\n")
    (t / "out" / "kf2d" / "ot2dmt").write_text("a listing\n")


def marked_by_an_earlier_mt2d(t):
    setup_edi(t)
    foreign(t / "out")
    (t / "out" / MARKER).write_text("made by mt2d prepare\n")


def setup_run(t, run):
    shutil.copytree(run, t / "run")


# Each case: how the folder is set up, the command's words ({T} = the test's folder), the message.
PREPARE = [
    ("edi is out", setup_edi, ["prepare", "{T}/edi", "{T}/edi", "--force"], "{T}/edi is the input {T}/edi"),
    ("out contains edi", setup_edi, ["prepare", "{T}/edi", "{T}", "--force"], "{T} contains the input {T}/edi"),
    ("out inside edi", lambda t: (setup_edi(t), made_by(t / "edi" / "out", "prepare")),
     ["prepare", "{T}/edi", "{T}/edi/out", "--force"], "{T}/edi/out lies inside the input {T}/edi"),
    ("out via a link to edi", lambda t: (setup_edi(t), (t / "link").symlink_to(t / "edi")),
     ["prepare", "{T}/edi", "{T}/link", "--force"], "{T}/link is the input {T}/edi"),
    ("out not made by mt2d", lambda t: (setup_edi(t), foreign(t / "out")),
     ["prepare", "{T}/edi", "{T}/out", "--force"], "{T}/out exists, is not empty and was not made by mt2d"),
    ("forced over a run's results", prepared_then_run, ["prepare", "{T}/edi", "{T}/out", "--force"],
     "{T}/out holds 2 files that mt2d prepare did not write: kf2d/ot2dmt, vqn2di/model_001.rit; --force "
     "replaces only what mt2d wrote"),
    ("forced over an earlier mt2d's folder", marked_by_an_earlier_mt2d,
     ["prepare", "{T}/edi", "{T}/out", "--force"],
     "{T}/out holds 1 file that mt2d prepare did not write (its marker, from an earlier mt2d, does not "
     "list the files it wrote): notes.txt"),
    ("out made by mt2d, no force", lambda t: (setup_edi(t), made_by(t / "out", "prepare")),
     ["prepare", "{T}/edi", "{T}/out"], "{T}/out exists and is not empty (--force replaces it)"),
    ("a bad EDI file", setup_broken, ["prepare", "{T}/edi", "{T}/out"],
     "2 of 8 EDI files cannot be used (--skip-bad leaves them out):\n"
     "  {T}/edi/broken.edi, line 3: >FREQ announces 2 values"),
    ("floor above 100 %", setup_edi, ["prepare", "{T}/edi", "{T}/out", "--floor", "500"],
     "--floor 500: an error floor above 100 % of |Z| (a phase floor of 286 degrees)"),
    ("floor above vqn2di's", setup_edi, ["prepare", "{T}/edi", "{T}/out", "--floor", "60"],
     "--floor 60: the apparent resistivity floor would be 120 %, above the 100 % vqn2di takes"),
    ("max error below the floor", setup_edi, ["prepare", "{T}/edi", "{T}/out", "--max-error", "1"],
     "--max-error 1: must lie above the error floor (--floor 5 %)"),
    ("max error at the floor", setup_edi, ["prepare", "{T}/edi", "{T}/out", "--floor", "8", "--max-error", "8"],
     "--max-error 8: must lie above the error floor (--floor 8 %)"),
    ("strike along the profile", setup_edi, ["prepare", "{T}/edi", "{T}/out", "--strike", "125"],
     "--strike 125: lies 5.0 degrees from the profile's azimuth 120.0"),
    ("strike along the profile, reversed", setup_edi, ["prepare", "{T}/edi", "{T}/out", "--strike", "290"],
     "--strike 290: lies 10.0 degrees from the profile's azimuth 120.0"),
    ("mesh from --padding", setup_edi, ["prepare", "{T}/edi", "{T}/out", "--padding", "200"],
     "more than 20 times the profile length (15.0 km): caused by --padding 200"),
    ("mesh from --rho-background", setup_edi, ["prepare", "{T}/edi", "{T}/out", "--rho-background", "1e6"],
     "caused by --rho-background 1e+06"),
    ("mesh from --first-row", setup_edi, ["prepare", "{T}/edi", "{T}/out", "--first-row", "2000"],
     "caused by --first-row 2000"),
    ("a line too long", lambda t: write_sites(t / "edi", Line(distances=(0.0, 6e5, 1.2e6))),
     ["prepare", "{T}/edi", "{T}/out"], "km along the fitted line (more than 1000 km): they cannot form one profile"),
    ("a site far off the line",
     lambda t: write_sites(t / "edi", Line(offsets=(0.0, 0.0, 0.0, 0.0, 0.0, 40000.0))),
     ["prepare", "{T}/edi", "{T}/out", "--azimuth", "120"],
     "1 site(s) lie farther from the line than half its length (7.5 km), so the sites cannot form one "
     "profile: SY06 33.3 km"),
]
RUN = [
    ("export: out is the run", ["export", "{T}/run", "{T}/run", "--force"], "{T}/run is the input {T}/run"),
    ("export: out contains the run", ["export", "{T}/run", "{T}", "--force"], "{T} contains the input {T}/run"),
    ("export: out not made by mt2d", ["export", "{T}/run", "{T}/mine", "--force"],
     "{T}/mine exists, is not empty and was not made by mt2d"),
    ("plot: out is the run", ["plot", "{T}/run", "--out", "{T}/run", "--force"], "{T}/run is the input {T}/run"),
    ("plot: out not made by mt2d", ["plot", "{T}/run", "--out", "{T}/mine"],
     "{T}/mine exists, is not empty and was not made by mt2d"),
    ("plot: forced, out not made by mt2d", ["plot", "{T}/run", "--out", "{T}/mine", "--force"],
     "{T}/mine exists, is not empty and was not made by mt2d"),
    ("plot: earlier pictures, no force", ["plot", "{T}/run", "--out", "{T}/pictures"],
     "{T}/pictures exists and is not empty (--force replaces it)"),
]


def check_refusal(t: Path, words, message):
    before = hashes(t)
    r = run_mt2d(*[w.replace("{T}", str(t)) for w in words])
    assert r.returncode == 1, r.stdout + r.stderr
    assert message.replace("{T}", str(t)) in r.stderr, r.stderr
    assert hashes(t) == before
    assert not [p.name for p in t.iterdir() if ".tmp-" in p.name or ".old-" in p.name]


@pytest.mark.parametrize("setup, words, message", [c[1:] for c in PREPARE], ids=[c[0] for c in PREPARE])
def test_prepare_refusals(tmp_path, setup, words, message):
    setup(tmp_path)
    check_refusal(tmp_path, words, message)


@pytest.mark.parametrize("words, message", [c[1:] for c in RUN], ids=[c[0] for c in RUN])
def test_run_folder_refusals(tmp_path, vqn2di_block, words, message):  # noqa: F811
    setup_run(tmp_path, vqn2di_block)
    foreign(tmp_path / "mine")
    made_by(tmp_path / "pictures", "plot")
    check_refusal(tmp_path, words, message)


def test_mixed_surveys_are_not_one_profile(tmp_path, real_edi):
    for survey in ("east-tennant", "gabbs-valley"):
        for f in (real_edi / survey).glob("*.edi"):
            shutil.copy(f, tmp_path / f.name)
    r = run_mt2d("prepare", str(tmp_path), str(tmp_path / "out"))
    assert r.returncode == 1 and "they cannot form one profile" in r.stderr, r.stderr
    assert not (tmp_path / "out").exists()


def test_what_the_refusals_allow(tmp_path, vqn2di_block):  # noqa: F811
    """--skip-bad, --strike-along-profile and --force on mt2d's own folders."""
    setup_broken(tmp_path)
    (tmp_path / "edi" / "readme.txt").write_text("x")
    (tmp_path / "edi" / "SY01.edi.bak").write_text("x")
    r = run_mt2d("prepare", str(tmp_path / "edi"), str(tmp_path / "out"), "--skip-bad",
                 "--strike", "125", "--strike-along-profile")
    assert r.returncode == 0, r.stderr
    assert "EDI files: 6 read, 2 refused" in r.stdout and "refused: " + str(tmp_path / "edi" / "empty.edi") in r.stdout
    assert "left out for their extension (not *.edi): SY01.edi.bak, readme.txt" in r.stdout
    assert (tmp_path / "out" / MARKER).read_text().startswith("made by mt2d prepare\nwrote ")
    r = run_mt2d("prepare", str(tmp_path / "edi"), str(tmp_path / "out"), "--skip-bad", "--force")
    assert r.returncode == 0, r.stderr
    run = shutil.copytree(vqn2di_block, tmp_path / "run")
    for command in (["export", str(run), str(tmp_path / "computed")],
                    ["plot", str(run), "--out", str(tmp_path / "pictures"), "--format", "svg"]):
        assert run_mt2d(*command).returncode == 0
        assert run_mt2d(*command).returncode == 1                 # the folder is there now
        assert run_mt2d(*command, "--force").returncode == 0
        assert (tmp_path / command[2 if command[0] == "export" else 3] / MARKER).is_file()
