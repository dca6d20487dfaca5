"""Both programs run on prepared folders of a synthetic layered earth with
the true model as their start: at iteration 0 the misfit is the noise's,
so the mesh's error stays below the error floor."""
import subprocess

import numpy as np
import pytest

from prepared import prepare, rms_of_log
from synthetic import Line, make_sites

PERIODS = np.logspace(-2.5, 3, 23)
LAYERED = ([100.0, 10.0, 1000.0], [1000.0, 4000.0])
TRUE_START = "100:1000,10:4000,1000"


def run(bin_dir, out):
    """vqn2di and kf2d on the prepared folders; the rms of their first model."""
    rms = {}
    for program, cmd in (("vqn2di", [str(bin_dir / "vqn2di")]),
                         ("kf2d", [str(bin_dir / "kf2d"), str(out / "kf2d"), str(out / "kf2d" / "log")])):
        r = subprocess.run(cmd, cwd=out / program, capture_output=True, text=True)
        assert r.returncode == 0, r.stdout[-2000:] + r.stderr
        rms[program] = rms_of_log(out / program / "zhb_ITER_rms.log")
    return rms


@pytest.mark.parametrize("noise, vqn2di_range, kf2d_range", [
    (0.0, (0.0, 0.2), (0.0, 0.01)),     # kf2d's layered reference is exact over a layered earth
    (0.05, (0.8, 1.25), (0.8, 1.2)),    # noise at the floor: rms near 1
])
def test_true_start_fits_to_the_noise(bin_dir, tmp_path, noise, vqn2di_range, kf2d_range):
    sites = make_sites(Line(), PERIODS, LAYERED, noise=noise, seed=3)
    prepare(tmp_path, sites, periods=10, start_layers=TRUE_START, maxit=0)
    rms = run(bin_dir, tmp_path / "out")
    assert vqn2di_range[0] <= rms["vqn2di"] <= vqn2di_range[1], rms
    assert kf2d_range[0] <= rms["kf2d"] <= kf2d_range[1], rms
