"""--fix-unseen: the blocks that a kf2d run of the same blocks says the data
do not see are fixed at the starting resistivity, and kf2d keeps them there."""
import subprocess

import numpy as np
import pytest

from mt2d.errors import Mt2dError
from mt2d.kf2d.control import read_control
from mt2d.runs import open_run
from mt2d.runs.resolution import Mask
from prepared import prepare
from synthetic import Line, make_sites

PERIODS = np.logspace(-2.5, 2, 19)
LAYERED = ([100.0, 10.0, 1000.0], [1000.0, 4000.0])


def kf2d(bin_dir, folder, *options):
    r = subprocess.run([str(bin_dir / "kf2d"), *options, str(folder), str(folder / "log")],
                       cwd=folder, capture_output=True, text=True)
    assert r.returncode == 0, r.stdout[-2000:] + r.stderr


@pytest.fixture(scope="module")
def first_run(bin_dir, tmp_path_factory):
    tmp = tmp_path_factory.mktemp("unseen")
    sites = make_sites(Line(), PERIODS, LAYERED, noise=0.02, seed=5)
    prepare(tmp, sites, periods=8, maxit=1)
    kf2d(bin_dir, tmp / "out" / "kf2d", "--sensitivity")
    return tmp, sites


def classes(folder):
    return [k for row in read_control(folder / "i2mtpr").rows for k in row.classes]


def test_unseen_blocks_are_fixed_and_stay_at_the_start(bin_dir, first_run):
    tmp, sites = first_run
    outcome = prepare(tmp, sites, out="fixed", periods=8, maxit=2, fix_unseen=tmp / "out" / "kf2d")
    fixed_folder = tmp / "fixed" / "kf2d"
    before, after = classes(tmp / "out" / "kf2d"), classes(fixed_folder)
    assert len(before) == len(after) and set(before) == {1}
    fixed = [i for i, k in enumerate(after) if k == 0]
    assert 0 < len(fixed) < len(after)
    assert any(f"--fix-unseen: {len(fixed)} of {len(after)} blocks fixed" in line for line in outcome.lines)
    # the fixed blocks are those of the first run's section that the pictures' mask fades
    # whole; blocks at the surface under the sites stay free
    first = open_run(tmp / "out" / "kf2d")
    masks = first.media_masks()
    faded = Mask().unresolved(first.section())
    assert all(faded[masks[i]].all() for i in fixed)
    assert not any(faded[masks[i]].all() for i in range(len(after)) if i not in fixed)
    depth = [np.flatnonzero(m.any(axis=(1, 2))).min() for m in masks]
    assert any(depth[i] == 0 and after[i] == 1 for i in range(len(after)))
    kf2d(bin_dir, fixed_folder)
    run = open_run(fixed_folder)
    start, last = run.snapshot(0), run.snapshot()
    rho0 = [r for row in start.rows for r in row.rho]
    rho1 = [r for row in last.rows for r in row.rho]
    assert len(run.iterations) > 1
    np.testing.assert_allclose([rho1[i] for i in fixed], [rho0[i] for i in fixed])
    assert any(rho1[i] != rho0[i] for i in range(len(rho0)) if i not in fixed)


@pytest.mark.parametrize("options, message", [
    ({"block_width": 3.0}, "its media are not the blocks of this preparation"),
    ({"media": "cells"}, "works on the blocks of --media blocks"),
])
def test_other_blocks_are_refused(first_run, options, message):
    tmp, sites = first_run
    with pytest.raises(Mt2dError, match=message):
        prepare(tmp, sites, out="other", periods=8, maxit=2, fix_unseen=tmp / "out" / "kf2d", **options)
    assert not (tmp / "other").exists()


def test_a_run_without_sensitivity_is_refused(bin_dir, first_run, tmp_path):
    tmp, sites = first_run
    prepare(tmp_path, sites, periods=8, maxit=1)
    kf2d(bin_dir, tmp_path / "out" / "kf2d")
    with pytest.raises(Mt2dError, match="not a kf2d run with sensitivity.txt"):
        prepare(tmp_path, sites, out="again", periods=8, maxit=1, fix_unseen=tmp_path / "out" / "kf2d")
