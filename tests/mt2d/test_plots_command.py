"""`mt2d plot`: every picture of a finished run of either program, and a
clear refusal of anything else."""
import shutil

import pytest

from mt2d.folders import MARKER
from block_runs import kf2d_block, kf2d_forward, vqn2di_block  # noqa: F401
from test_cli import run_mt2d
from test_progress import assert_progress

KF2D_PICTURES = ["model_000", "model_in2dbn", "data_fit_p1", "pseudo_te", "pseudo_tm", "pseudo_tipper", "site_rms",
                 "misfit"]
VQN2DI_PICTURES = ["model_000", "data_fit_p1", "data_fit_p2", "pseudo_te", "pseudo_tm", "site_rms", "misfit"]
FORWARD_PICTURES = ["model_000", "data_fit_p1", "pseudo_te", "pseudo_tm", "pseudo_tipper"]


@pytest.mark.parametrize("run, pictures, out", [("kf2d_block", KF2D_PICTURES, "pictures"),
                                                ("vqn2di_block", VQN2DI_PICTURES, None),
                                                ("kf2d_forward", FORWARD_PICTURES, "pictures")])
def test_every_picture_of_a_run_in_png_and_svg(request, tmp_path, run, pictures, out):
    run_dir = tmp_path / "run"
    shutil.copytree(request.getfixturevalue(run), run_dir)
    args = ["--out", str(tmp_path / out)] if out else []          # by default into RUN_DIR/plots
    out = tmp_path / out if out else run_dir / "plots"
    r = run_mt2d("plot", str(run_dir), "--depth", "8", *args)
    assert r.returncode == 0, r.stderr
    assert str(out) in r.stdout
    assert_progress(r.stderr, "plot", pictures=len(pictures))
    made = sorted(p.name for p in out.iterdir() if p.name != MARKER)
    tables = ["site_rms.csv"] if "site_rms" in pictures else []     # a forward run has no misfit
    assert made == sorted([f"{stem}.{fmt}" for stem in pictures for fmt in ("png", "svg")] + tables)
    for name in made:
        assert name in r.stdout
        if name.endswith(".csv"):
            assert (out / name).read_text().startswith("run,site,distance_km,mode,data,rms\n")
        else:
            assert (out / name).stat().st_size > 1000
        if name.startswith("data_fit") and name.endswith(".svg"):      # one phase convention for both programs
            assert "in the exp(+iwt) convention: phases 0 to 90 degrees" in (out / name).read_text()


def test_formats_and_iteration_as_asked(vqn2di_block, tmp_path):
    r = run_mt2d("plot", str(vqn2di_block), "--format", "svg", "--iteration", "0", "--out", str(tmp_path))
    assert r.returncode == 0, r.stderr
    assert sorted(p.suffix for p in tmp_path.iterdir() if p.name != MARKER) == [".csv"] + [".svg"] * len(VQN2DI_PICTURES)


@pytest.mark.parametrize("args, message", [
    (["--iteration", "5"], "no iteration file for iteration 5"),
    (["--format", "gif"], "--format gif"),
    (["--depth", "-3"], "must be a positive number"),
    (["--width", "0"], "--width 0"),
    (["--mask-threshold", "2"], "--mask-threshold 2.0: must lie between 0 and 1"),
])
def test_bad_options_are_refused(vqn2di_block, tmp_path, args, message):
    r = run_mt2d("plot", str(vqn2di_block), "--out", str(tmp_path / "x"), *args)
    assert r.returncode == 1 and message in r.stderr
    assert not (tmp_path / "x").exists()


def test_a_folder_that_is_not_a_finished_run(tmp_path):
    r = run_mt2d("plot", str(tmp_path))
    assert r.returncode == 1
    assert "not a run folder of kf2d (in2dmt) or vqn2di (vqn2di_params)" in r.stderr
    (tmp_path / "vqn2di_params").write_text("b\nmodel.mod\n0\n")
    r = run_mt2d("plot", str(tmp_path))
    assert r.returncode == 1 and "vqn2di_params" in r.stderr and "line" in r.stderr
