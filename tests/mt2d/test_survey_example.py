"""The survey example (examples/survey): its EDI files are what its script
makes, and the runner's two inversions recover the conductor."""
import subprocess
import sys

import numpy as np
import pytest

from conftest import REPO
from mt2d.compare.command import load, shared_extent
from mt2d.plots.comparison import sections_figure
from mt2d.edi.read import read_edi_folder
from mt2d.runs import open_run
from mt2d.runs.resolution import Mask
from prepared import prepare, read_datinmt

EXAMPLE = REPO / "examples" / "survey"
sys.path.insert(0, str(EXAMPLE))
import make_edi  # noqa: E402

# Boxes (m along the line, m deep) inside the true conductor and in the
# cover west of it at the same depths.
CONDUCTOR_BOX = ((7000.0, 10000.0), (1500.0, 3000.0))
COVER_BOX = ((0.0, 4000.0), (1500.0, 3000.0))


def test_the_script_makes_the_committed_files(bin_dir, tmp_path):
    written = make_edi.make(bin_dir, tmp_path / "edi")
    assert sorted(p.name for p in written) == sorted(p.name for p in (EXAMPLE / "edi").glob("*.edi"))
    for path in written:
        new, old = path.read_text().splitlines(), (EXAMPLE / "edi" / path.name).read_text().splitlines()
        differ = [(a, b) for a, b in zip(new, old) if a != b and not a.startswith("PROGVERS=")]
        assert len(new) == len(old) and not differ, f"{path.name}: {differ[:3]}"
    sites, problems = read_edi_folder(tmp_path / "edi")
    assert not problems and len(sites) == make_edi.N_SITES
    for site in sites:
        assert len(site.freq) == len(make_edi.PERIODS) and site.tipper is not None


def test_prepared_files_hold_the_forward_responses(bin_dir, tmp_path):
    # kf2d's forward responses -> EDI files in the geographic frame (the
    # line runs at 60 degrees) -> mt2d prepare: kf2d's data file holds them
    # again, in kf2d's own convention, to the noise (2 % of |Z|, tipper 0.01).
    forward = tmp_path / "forward"
    forward.mkdir()
    make_edi.forward_run(bin_dir, forward)
    sites, _ = read_edi_folder(EXAMPLE / "edi")
    prepare(tmp_path, sites, periods=len(make_edi.PERIODS))
    blocks = read_datinmt(tmp_path / "out" / "kf2d" / "datinmt")
    for resp, (name, freqs) in zip(open_run(forward).responses(), blocks):
        assert name.strip() == make_edi.NAMES[resp.station - 1]
        order = np.argsort(resp.period)
        np.testing.assert_allclose([f["per"] for f in freqs], resp.period[order], rtol=1e-5)
        for key, comp in (("rxy", "te_rho"), ("ryx", "tm_rho")):
            ratio = np.log10([f[key] for f in freqs] / resp.computed[comp][order])
            assert np.abs(ratio).max() < 0.06, (name, key)          # 4 sigma of 2 % on |Z|
        for key, comp, shift in (("pxy", "te_phase", 0.0), ("pyx", "tm_phase", -180.0)):   # kf2d adds 180
            delta = np.array([f[key] for f in freqs]) - (resp.computed[comp][order] + shift)
            assert np.abs(delta).max() < 5.0, (name, key)
        ty = (resp.computed["tip_re"] + 1j * resp.computed["tip_im"])[order]
        assert np.abs(np.array([f["kzy"] for f in freqs]) - ty).max() < 0.05, name


def box_median(section, box) -> float:
    (x0, x1), (z0, z1) = box
    xc = 0.5 * (section.x_edges[:-1] + section.x_edges[1:])
    zc = 0.5 * (section.z_edges[:-1] + section.z_edges[1:])
    inside = ((zc >= z0) & (zc <= z1))[:, None] & ((xc >= x0) & (xc <= x1))[None, :]
    values = section.log10_rho[inside]
    values = values[np.isfinite(values)]
    assert values.size >= 4
    return float(np.median(values))


@pytest.mark.slow
def test_both_programs_recover_the_conductor(bin_dir, tmp_path):
    if not (bin_dir / "mt2d").exists():
        pytest.skip(f"the launcher {bin_dir / 'mt2d'} is not built")
    out = tmp_path / "survey"
    done = subprocess.run(["bash", str(EXAMPLE / "synthetic.sh"), str(bin_dir.parent), str(out)],
                          capture_output=True, text=True, timeout=1200)
    assert done.returncode == 0, done.stdout + done.stderr
    for program in ("vqn2di", "kf2d"):
        run = open_run(out / program)
        section = run.section()
        conductor, cover = box_median(section, CONDUCTOR_BOX), box_median(section, COVER_BOX)
        assert conductor <= cover - 1.0, (program, conductor, cover)
        assert conductor < np.log10(30.0) and cover > np.log10(300.0), (program, conductor, cover)
        assert run.history().rms[-1] < 1.5
        assert (out / program / "plots" / "misfit.png").exists()
        assert len(list((out / program / "computed_edi").glob("SV*.edi"))) == make_edi.N_SITES
        assert f"pictures of {program} in {out / program / 'plots'}" in done.stdout
        assert (out / program / "model_export" / "model.vtk").exists()
    # The comparison of the two: both sections on the same colour scale.
    assert (out / "compare" / "ratio.png").exists() and (out / "compare" / "site_rms.csv").exists()
    runs = load([out / "vqn2di", out / "kf2d"])
    fig = sections_figure(runs, shared_extent(runs, None, None, Mask()))
    panels = [ax for ax in fig.axes if ax.get_ylabel().startswith("depth below the ground")]   # flat mesh
    bounds = [tuple(ax.collections[0].norm.boundaries) for ax in panels]
    assert len(panels) == 2 and bounds[0] == bounds[1]


def rms_by_type(log_text: str) -> dict:
    """The last 'rms error by data type' record of a vqn2di log."""
    words = [line.split(":", 1)[1].split() for line in log_text.splitlines()
             if line.strip().startswith("rms error by data type:")][-1]
    return {words[k]: float(words[k + 1]) for k in range(0, len(words), 2)}


@pytest.mark.slow
def test_vqn2di_fits_the_tipper_too(bin_dir, tmp_path):
    # The example prepared with --tipper, vqn2di inverting it: every data type
    # fitted to about its errors, as without the tipper (a TE model whose air
    # slows the solver's convergence stalled here at rms 2.85, tipper 4).
    if not (bin_dir / "mt2d").exists():
        pytest.skip(f"the launcher {bin_dir / 'mt2d'} is not built")
    out = tmp_path / "survey"
    subprocess.run([str(bin_dir / "mt2d"), "prepare", str(EXAMPLE / "edi"), str(out), "--periods", "16",
                    "--maxit", "20", "--start-rho", "300", "--tipper"],
                   check=True, capture_output=True, text=True, timeout=300)
    run = out / "vqn2di"
    done = subprocess.run([str(bin_dir / "vqn2di"), "--tipper", "tipper.dat", "--threads", "2"], cwd=run,
                          capture_output=True, text=True, timeout=900)
    assert done.returncode == 0, done.stdout[-2000:] + done.stderr
    rms = rms_by_type((run / "vqn2di.log").read_text())
    assert set(rms) == {"TM", "TE", "tipper"}
    assert max(rms.values()) < 1.5, rms


@pytest.mark.slow
def test_the_runner_replaces_only_its_own_folder(bin_dir, tmp_path):
    # Run again over its own folder: replaced.  With a file of the user's in
    # it: refused, the file kept.  A prepared folder holding the programs'
    # results but not the runner's list of them: mt2d prepare refuses it.
    if not (bin_dir / "mt2d").exists():
        pytest.skip(f"the launcher {bin_dir / 'mt2d'} is not built")
    out = tmp_path / "out"

    def runner():
        return subprocess.run(["bash", str(EXAMPLE / "run.sh"), str(bin_dir.parent), str(EXAMPLE / "edi"), str(out),
                               "--periods", "6", "--maxit", "1"], capture_output=True, text=True, timeout=600)
    for _ in range(2):
        done = runner()
        assert done.returncode == 0, done.stdout + done.stderr
    assert (out / "vqn2di" / "model_001.rit").exists()
    notes = out / "vqn2di" / "my_notes.txt"
    notes.write_text("the user's\n")
    done = runner()
    assert done.returncode == 1 and "holds files this script did not write (vqn2di/my_notes.txt" in done.stderr
    assert notes.read_text() == "the user's\n" and (out / "vqn2di" / "model_001.rit").exists()
    notes.unlink()
    (out / ".survey-run-files").unlink()
    done = runner()
    assert done.returncode == 1 and "that mt2d prepare did not write" in done.stderr, done.stderr
    assert (out / "vqn2di" / "model_001.rit").exists()
