"""Generated parameter rows: the rows mt2d plans are the rows kf2d itself
generates (IGEN = 2 writes them to i2prts and stops), and one row more is
one that kf2d refuses."""
import subprocess

import numpy as np
import pytest

from mt2d.kf2d.control import Settings, control_lines
from mt2d.kf2d.deck import deck_lines
from mt2d.kf2d.rows import plan_rows
from mt2d.prepare.mesh import MeshOptions, build_mesh, skin_depth

CASES = [  # site distances (m), periods (s), background rho, WFAC, rows down to the mesh bottom
    (np.arange(6) * 3000.0, np.logspace(-2, 3, 8), 100.0, 1.0, False),
    (np.array([0.0, 9140, 15200, 20100, 25220, 29880, 34800, 38970, 42460, 50190, 57690, 65110,
               73150, 82630, 90070, 99850]), np.logspace(-3.5, 3, 20), 100.0, 1.0, False),
    (np.array([0.0, 1000.0, 1500.0]), np.logspace(-1, 4, 10), 1000.0, 1.0, False),
    (np.array([0.0, 1000.0, 1500.0]), np.logspace(-1, 4, 10), 1000.0, 4.0, True),   # rows end early
    (np.arange(6) * 3000.0, np.logspace(-2, 3, 8), 100.0, 2.0, True),               # rows end early
]


def run_kf2d_generation(bin_dir, folder, mesh, row_rho, periods, plan):
    folder.mkdir(parents=True, exist_ok=True)
    deck = deck_lines(mesh, row_rho, periods, "ROWS")
    control = control_lines(plan, len(mesh.site_columns), len(periods), Settings())
    control[0] = f"1 {plan.nprow} 0 2"   # IGEN = 2: write i2prts and stop
    (folder / "in2dmt").write_text("\n".join(deck) + "\n")
    (folder / "i2mtpr").write_text("\n".join(control) + "\n")
    r = subprocess.run([str(bin_dir / "kf2d")], cwd=folder, capture_output=True, text=True)
    return r, (folder / "i2prts")


def read_i2prts(path, nprow):
    lines = path.read_text().splitlines()[7:]
    rows = []
    for ib in range(nprow):
        head, cols = lines[3 * ib].split(), lines[3 * ib + 1].split()
        assert int(head[3]) == ib + 1
        rows.append([int(c) for c in cols])
    return rows


@pytest.mark.parametrize("distance, periods, rho, wfac, to_bottom", CASES)
def test_planned_rows_are_the_rows_kf2d_generates(bin_dir, tmp_path, distance, periods, rho, wfac,
                                                  to_bottom):
    mesh = build_mesh(distance, periods, rho, rho, MeshOptions())
    row_rho = np.full(mesh.nz, rho)
    core = mesh.row_tops()[-1] if to_bottom else skin_depth(rho, periods.max())
    plan = plan_rows(mesh, row_rho, core, wfac)
    assert plan.nprow >= 2 and plan.nerpend >= plan.nerp[-1]
    r, i2prts = run_kf2d_generation(bin_dir, tmp_path / "plan", mesh, row_rho, periods, plan)
    assert r.returncode == 0, r.stdout + r.stderr
    assert read_i2prts(i2prts, plan.nprow) == plan.columns
    # A parameter row more (when the rows ended before the core depth) is
    # one kf2d refuses.
    last_core_row = int(np.searchsorted(mesh.row_tops(), core))
    assert (plan.nerpend < min(last_core_row, mesh.nz - 1)) == to_bottom
    if to_bottom:
        longer = plan_rows(mesh, row_rho, core, wfac)
        longer.nerp.append(plan.nerpend + 1)
        longer.nerpend = plan.nerpend + 2
        r, _ = run_kf2d_generation(bin_dir, tmp_path / "more", mesh, row_rho, periods, longer)
        assert r.returncode != 0 and f"generated parameter row {plan.nprow + 1}" in r.stdout


def test_parameter_rows_do_not_straddle_a_layer():
    periods = np.logspace(-2, 3, 8)
    interfaces = [300.0, 2500.0]
    mesh = build_mesh(np.arange(6) * 3000.0, periods, 100.0, 100.0, MeshOptions(), interfaces)
    tops = mesh.row_tops()
    row_rho = np.where(tops < 300.0, 100.0, np.where(tops < 2500.0, 10.0, 1000.0))
    plan = plan_rows(mesh, row_rho, skin_depth(100.0, 1000.0))
    bounds = plan.nerp + [plan.nerpend + 1]
    for a, b in zip(bounds, bounds[1:]):
        assert len(set(row_rho[a - 1:b - 1])) == 1
        assert b - a <= 2
