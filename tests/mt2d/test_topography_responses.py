"""A hill of 300 m on a 100 ohm-m earth, prepared from EDI elevations:
on the prepared topographic meshes the forward responses of kf2d and
vqn2di agree with each other at every site, summit included, and with a
finer kf2d mesh of the same hill; on the flanks they are closer
to it than the responses of the flat meshes (--flat) are.  Their TM
responses agree with a finite-volume solution of the prepared staircase
written apart from both (tm_staircase)."""
import json
import subprocess

import numpy as np
import pytest

import synthetic
from prepared import prepare
from mt2d.kf2d.results import read_field_tables
from mt2d.vqn2di.iterations import read_iteration
from mt2d.vqn2di.model import read_model
from tm_staircase import tm_response

PERIODS = np.logspace(-3, 2, 6)


def hill(tmp_path, out, **options):
    line = synthetic.Line(distances=tuple(np.arange(0.0, 15001.0, 1000.0)))
    sites = synthetic.make_sites(line, PERIODS, ((100.0,), ()))
    d = np.asarray(line.distances)
    elev = 300.0 + 300.0 * np.exp(-((d - 8000.0) / 2500.0) ** 2)
    for s, e in zip(sites, elev):
        s.elev = float(e)
    prepare(tmp_path, sites, out=out, period_list=[float(t) for t in PERIODS], **options)
    return tmp_path / out, elev


def run(bin_dir, program, folder, *args):
    r = subprocess.run([str(bin_dir / program), *args], cwd=folder, capture_output=True, text=True,
                       timeout=300)
    assert r.returncode == 0, r.stdout + r.stderr


def kf2d_forward(bin_dir, folder):
    """(rho, phase) of TE and TM at every site and period, phases in degrees
    of the first quadrant."""
    deck = (folder / "kf2d" / "in2dmt").read_text().splitlines()
    words = deck[1].split()
    deck[1] = " ".join(words[:5] + ["1"])  # NEXEC = 1: forward only
    (folder / "kf2d" / "in2dmt").write_text("\n".join(deck) + "\n")
    run(bin_dir, "kf2d", folder / "kf2d", "--large")
    v = read_field_tables(folder / "kf2d" / "ot2dmt").values
    return np.array([v["te_rho"], v["te_phase"], v["tm_rho"], v["tm_phase"]])


def vqn2di_forward(bin_dir, folder):
    params = (folder / "vqn2di" / "vqn2di_params").read_text().splitlines()
    params[2] = "0"  # maxit 0: the starting model's responses
    (folder / "vqn2di" / "vqn2di_params").write_text("\n".join(params) + "\n")
    run(bin_dir, "vqn2di", folder / "vqn2di", "--large")
    it = read_iteration(folder / "vqn2di" / "model_000.rit")
    return np.array([it.te_rho, -it.te_phase, it.tm_rho, -it.tm_phase])


def misfit(a, b):
    """Per site: the largest |rho ratio - 1| (%) and |phase difference| (deg)."""
    rho = np.maximum(np.abs(a[0] / b[0] - 1), np.abs(a[2] / b[2] - 1)).max(axis=1) * 100
    wrap = lambda x: np.abs((x + 180.0) % 360.0 - 180.0)
    phase = np.maximum(wrap(a[1] - b[1]), wrap(a[3] - b[3])).max(axis=1)
    return rho, phase


def test_the_hill_in_both_programs(bin_dir, tmp_path):
    topo, elev = hill(tmp_path, "topo")
    flat, _ = hill(tmp_path, "flat", flat=True)
    fine, _ = hill(tmp_path, "fine", first_row=0.1, cell_width=200.0, large=True)
    k_topo, v_topo = kf2d_forward(bin_dir, topo), vqn2di_forward(bin_dir, topo)
    k_flat, v_flat = kf2d_forward(bin_dir, flat), vqn2di_forward(bin_dir, flat)
    reference = kf2d_forward(bin_dir, fine)
    rise = (elev - elev.min()) / (elev.max() - elev.min())
    flanks = (rise > 0.1) & (rise < 0.9)
    assert flanks.sum() >= 4

    rho, phase = misfit(k_topo, v_topo)
    assert rho.max() < 5.0, rho
    assert phase.max() < 2.0, phase

    for topo_run, flat_run in ((k_topo, k_flat), (v_topo, v_flat)):
        topo_rho, topo_phase = misfit(topo_run, reference)
        assert topo_rho.max() < 5.0, topo_rho
        assert topo_phase.max() < 2.0, topo_phase
        flat_rho = misfit(flat_run, reference)[0]
        assert topo_rho[flanks].mean() < 0.6 * flat_rho[flanks].mean(), (topo_rho, flat_rho)

    model = read_model(topo / "vqn2di" / "model.mod")
    columns = [s["column"] - 1 for s in json.loads((topo / "vqn2di" / "survey.json").read_text())["sites"]]
    for i in (0, 2, 5):
        ref = tm_response(model.dy, model.dz, model.itop, 100.0, PERIODS[i], columns,
                          core_pieces=5, top_pieces=8)
        for run in (k_topo, v_topo):
            np.testing.assert_allclose(run[2][:, i], ref[:, 0], rtol=0.03)
            np.testing.assert_allclose(run[3][:, i], ref[:, 1], atol=1.0)


@pytest.mark.parametrize("period", [1e-3, 10.0])
def test_the_staircase_reference_gives_the_half_space(period):
    """tm_response itself: 100 ohm-m and 45 degrees on flat ground, and the
    same on a plateau far wider than the skin depth."""
    dy = np.array([5e4, 2e4] + [500.0] * 11 + [2e4, 5e4])
    dz = np.array([20.0] * 4 + [40.0 * 1.3 ** k for k in range(25)])
    flat = tm_response(dy, dz, np.ones(len(dy), int), 100.0, period, [7], core_pieces=5, top_pieces=8)
    np.testing.assert_allclose(flat[0], [100.0, 45.0], rtol=5e-3)
    if period < 0.01:  # skin depth 160 m: the middle of a 5.5 km plateau 60 m high sees a half-space
        plateau = np.where((np.arange(len(dy)) >= 2) & (np.arange(len(dy)) <= 12), 1, 4)
        top = tm_response(dy, dz, plateau, 100.0, period, [7], core_pieces=5, top_pieces=8)
        np.testing.assert_allclose(top[0], [100.0, 45.0], rtol=5e-3)
