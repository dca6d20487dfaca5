"""Every input format mt2d writes, read back by its own reader: what goes
into a file comes out again (to the seven digits the files hold), missing
data stay missing, air stays air, and sizes beyond the standard tables
(the programs' --large) pass through."""
import math
from dataclasses import astuple

import numpy as np
import pytest

from mt2d.errors import Mt2dError
from mt2d.impedance import ModeData, TipperData
from mt2d.kf2d import control as kc, data as kd, deck as kk
from mt2d.kf2d.blocks import BlockOptions, BlockPlan
from mt2d.kf2d.rows import RowPlan
from mt2d.limits import KF2D_ROWS, VQN2DI_BLOCK_TABLE, VQN2DI_COLUMNS, VQN2DI_PERIODS, VQN2DI_SITES
from mt2d.mesh import Mesh
from mt2d.vqn2di import data as vd, model as vm, params as vp, tipper as vt
from mt2d.vqn2di.write_inputs import tipper_listed

RTOL = 1e-6   # seven significant digits


def written(path, lines):
    path.write_text("\n".join(lines) + "\n")
    return path


def mesh_of(ny, nz, sites, air_columns=()):
    """A mesh of ny columns 100..(100 + ny) m wide and nz rows growing
    downwards, with sites in the given columns and `air` the number of air
    rows above each column listed in air_columns (column, rows)."""
    rng = np.random.default_rng(ny * 1000 + nz)
    dy = 100.0 + rng.uniform(0.0, 1.0, ny).round(3) * ny
    dz = 10.0 * 1.2 ** np.arange(nz)
    air = np.zeros(ny, dtype=int)
    for col, rows in air_columns:
        air[col] = rows
    return Mesh(dy, dz, -float(dy[:sites[0]].sum()), np.array(sites), air if air.any() else None)


def cells_of(mesh, nres, air_columns=()):
    """nres distinct resistivities (from 0.1 ohm-m to 1e5, some with more
    digits than the files keep) over the mesh, NaN for the air rows."""
    table = np.logspace(-1, 5, nres)
    j, i = np.indices((mesh.nz, mesh.ny))
    cells = table[(j + 3 * i) % nres]
    for col, rows in air_columns:
        cells[:rows, col] = np.nan
    return cells


MESHES = [  # ny, nz, site columns, (column, air rows), resistivities
    (12, 8, [2, 5, 9], (), 4),                                   # flat, few sites
    (30, 20, list(range(3, 27, 2)), ((0, 2), (1, 2), (2, 1)), 60),   # hill on the left, the deck's 60 codes
    (VQN2DI_COLUMNS.limit + 9, KF2D_ROWS.limit + 3, list(range(20, 150, 8)), ((100, 3),), 17),  # --large sizes
    (6, 3, [0, 5], (), 1),                                       # sites in the edge columns, uniform
]


@pytest.mark.parametrize("ny, nz, sites, air_columns, nres", MESHES)
def test_kf2d_deck(tmp_path, ny, nz, sites, air_columns, nres):
    mesh = mesh_of(ny, nz, sites, air_columns)
    cells = cells_of(mesh, nres, air_columns)
    periods = np.logspace(-3.3, 3.7, 7)
    deck = kk.read_deck(written(tmp_path / kk.DECK, kk.deck_lines(mesh, cells, periods, "T" * 90)))
    assert deck.title == "T" * 80 and (deck.idx, deck.nexec, deck.nref) == (1, 2, 1)
    assert deck.nodey == mesh.kf2d_nodey and len(deck.dz) == mesh.kf2d_nodez - 1
    np.testing.assert_allclose(deck.res, sorted(set(cells[~np.isnan(cells)])), rtol=RTOL)
    np.testing.assert_allclose(1.0 / deck.freq, periods, rtol=RTOL)
    np.testing.assert_allclose(deck.dy, mesh.kf2d_widths(), rtol=RTOL)
    np.testing.assert_allclose(deck.dz, mesh.dz, rtol=RTOL)
    assert deck.irc == list(mesh.kf2d_receivers())
    # Every sub-triangle of an element holds its common-mesh cell, the air NaN.
    column = np.concatenate([[i] * (2 if i in sites else 1) for i in range(ny)])
    rho = deck.resistivity()
    np.testing.assert_allclose(rho, np.repeat(cells[:, column, None], 4, axis=2), rtol=RTOL)
    assert np.isnan(rho).sum() == 4 * np.isnan(cells[:, column]).sum()


def test_kf2d_deck_refuses_more_resistivities_than_codes():
    mesh = mesh_of(30, 20, [3, 9])
    with pytest.raises(Mt2dError, match=f"{kk.MAX_RES + 1} resistivities; a kf2d deck holds at most {kk.MAX_RES}"):
        kk.deck_lines(mesh, cells_of(mesh, kk.MAX_RES + 1), [1.0], "X")


ROWS = RowPlan(nerp=[1, 3, 5], nerpend=9, first_cols=[1, 4, 8], icend1=12, icmin=1, icmax=12, wfac=1.5)
BLOCKS = BlockPlan(nerp=[1, 2, 4], nerpend=7, columns=[[1, 3, 9, 13], [1, 13], [1, 5, 13]],
                   classes=[[1, 1, 1], [1], [1, 1]], options=BlockOptions(), scale=1.0, ndata=100)
CONTROLS = [  # plan, stations, frequencies, settings
    (ROWS, 3, 20, kc.Settings()),
    (BLOCKS, 16, 34, kc.Settings(maxit=0, target_rms=1.25, damp=0.5, fmrq=0.001, rho_min=1e-4,
                                 rho_max=1e8, tipper=True)),
    (BLOCKS, 29, 40, kc.Settings(maxit=99, tipper=False)),          # beyond 16 sites and 34 periods
]


@pytest.mark.parametrize("plan, nsta, nfreq, settings", CONTROLS)
def test_kf2d_control(tmp_path, plan, nsta, nfreq, settings):
    path = written(tmp_path / kc.CONTROL, kc.control_lines(plan, nsta, nfreq, settings))
    c = kc.read_control(path)
    t = int(settings.tipper)
    assert astuple(c.settings()) == pytest.approx(astuple(settings)) and c.wfac == pytest.approx(plan.wfac)
    assert (c.maxit, c.nprow, c.istrt, c.igen) == (settings.maxit + 1, plan.nprow, 0, plan.igen)
    assert (c.desrms, c.damp, c.fmrq) == pytest.approx((settings.target_rms, settings.damp, settings.fmrq))
    assert c.niop == [1, 1, 1, 1, t, t] and c.errmax == list(kc.ERRMAX)
    assert (c.ifmin, c.ifmax, c.isti) == (1, nfreq, list(range(1, nsta + 1)))
    if plan.igen == 0:       # listed rows come back as they were planned
        assert [r.nerp for r in c.rows] == plan.nerp and c.nerpend == plan.nerpend
        assert [r.icol + [r.icend] for r in c.rows] == plan.columns
        assert [r.classes for r in c.rows] == plan.classes
    else:                    # generated rows are kf2d's to list (i2prts)
        assert c.rows == [] and c.nerpend is None


def mode_data(nsite, nper, seed, phase_lo, missing):
    rng = np.random.default_rng(seed)
    present = np.ones((nsite, nper), bool)
    for s, q in missing:
        present[s, q] = False
    return ModeData(rho=10.0 ** rng.uniform(-3, 6, (nsite, nper)), phase=rng.uniform(phase_lo, 89.0, (nsite, nper)),
                    rel=rng.uniform(0.001, 0.5, (nsite, nper)), present=present)


def tipper_data(nsite, nper, seed, size, sigma, missing):
    """Parts uniform in -size..size, errors uniform in the range sigma."""
    rng = np.random.default_rng(seed)
    tip = TipperData(rng.uniform(-size, size, (nsite, nper)) + 1j * rng.uniform(-size, size, (nsite, nper)),
                     rng.uniform(*sigma, (nsite, nper)), np.ones((nsite, nper), bool))
    for s, q in missing:
        tip.present[s, q] = False
    return tip


DATA = [  # sites, periods, lowest phase (degrees), missing (site, period) of TE, TM, tipper
    (3, 5, 1.0, [], [], []),
    (4, 6, -30.0, [(0, 0), (3, 5)], [(1, 2)], [(2, 0), (2, 1)]),          # negative phases, gaps
    (VQN2DI_SITES.limit + 2, VQN2DI_PERIODS.limit + 1, -89.0, [(s, 7) for s in range(18)], [], []),   # --large
    (2, 3, 10.0, [(0, 0), (0, 1), (0, 2)], [(0, 0), (0, 1), (0, 2)], [(0, 0), (0, 1), (0, 2)]),    # a silent site
]


@pytest.mark.parametrize("nsite, nper, lo, te_gaps, tm_gaps, tip_gaps", DATA)
def test_kf2d_data(tmp_path, nsite, nper, lo, te_gaps, tm_gaps, tip_gaps):
    te, tm = mode_data(nsite, nper, 1, lo, te_gaps), mode_data(nsite, nper, 2, lo, tm_gaps)
    tip = tipper_data(nsite, nper, 3, 1.0, (0.02, 0.2), tip_gaps)
    names = [f"SITE{s:02d}-WITH-A-LONG-NAME" for s in range(nsite)]
    periods = np.logspace(-3, 4, nper)
    stations = kd.read_datinmt(written(tmp_path / kd.DATA, kd.data_lines(names, periods, te, tm, tip)))
    assert [(st.name, st.number) for st in stations] == [(n[:12], s + 1) for s, n in enumerate(names)]
    values = {k: np.array([st.values[k] for st in stations]) for k in stations[0].values}
    errors = {k: np.array([st.errors[k] for st in stations]) for k in stations[0].errors}
    np.testing.assert_allclose([st.period for st in stations], np.tile(periods, (nsite, 1)), rtol=RTOL)
    for mode, d in (("te", te), ("tm", tm)):
        p = d.present
        # The TM phase goes out 180 degrees down and comes back as kf2d holds it.
        np.testing.assert_allclose(values[f"{mode}_rho"][p], d.rho[p], rtol=RTOL)
        np.testing.assert_allclose(values[f"{mode}_phase"][p], d.phase[p], rtol=RTOL, atol=1e-4)
        np.testing.assert_allclose(errors[f"{mode}_rho"][p], 2 * d.rel[p] / math.log(10), rtol=RTOL)
        np.testing.assert_allclose(errors[f"{mode}_phase"][p], np.degrees(d.rel[p]), rtol=RTOL)
        # Missing data: positive placeholders whose error is above every ERRMAX.
        assert (values[f"{mode}_rho"][~p] > 0).all()
        assert (errors[f"{mode}_rho"][~p] > max(kc.ERRMAX)).all()
        assert (errors[f"{mode}_phase"][~p] > max(kc.ERRMAX)).all()
    p = tip.present
    np.testing.assert_allclose(values["tip_re"][p] + 1j * values["tip_im"][p], tip.value[p], rtol=RTOL, atol=1e-7)
    np.testing.assert_allclose(errors["tip_re"][p], tip.sigma[p], rtol=RTOL)
    assert (errors["tip_im"][~p] == kd.MISSING_ERROR).all() and (values["tip_re"][~p] == 0).all()


@pytest.mark.parametrize("ny, nz, sites, air_columns, nres", MESHES + [(9, 5, [4], ((2, 4),), 17)])
def test_vqn2di_model(tmp_path, ny, nz, sites, air_columns, nres):
    mesh = mesh_of(ny, nz, sites, air_columns)
    cells = cells_of(mesh, min(nres, VQN2DI_BLOCK_TABLE - 1), air_columns)
    m = vm.read_model(written(tmp_path / "model.mod", vm.model_lines(mesh, cells, "d" * 120)))
    assert (m.ny, m.nz, m.iflag) == (ny, nz, 0)
    np.testing.assert_allclose(m.dy, mesh.dy, rtol=RTOL)
    np.testing.assert_allclose(m.dz, mesh.dz, rtol=RTOL)
    np.testing.assert_allclose(m.rho, np.where(np.isnan(cells), vm.AIR_RHO, cells), rtol=RTOL)
    assert list(m.itop) == list(np.isnan(cells).sum(axis=0) + 1)


@pytest.mark.parametrize("air", [False, True])
def test_vqn2di_model_block_table_is_full_with_18_entries(tmp_path, air):
    # 18 resistivities fill the table; with air above the ground they do not fit.
    mesh = mesh_of(12, 8, [2])
    air_columns = ((0, 1),) if air else ()
    cells = cells_of(mesh, VQN2DI_BLOCK_TABLE, air_columns)
    if air:
        with pytest.raises(Mt2dError, match=f"{VQN2DI_BLOCK_TABLE} resistivities and air; .* at most"):
            vm.model_lines(mesh, cells, "")
    else:
        m = vm.read_model(written(tmp_path / "model.mod", vm.model_lines(mesh, cells, "")))
        np.testing.assert_allclose(m.rho, cells, rtol=RTOL)


@pytest.mark.parametrize("nsite, nper, lo, gaps, _tm, _tip", DATA)
@pytest.mark.parametrize("floor_percent", [0.0, 10.0])
def test_vqn2di_data(tmp_path, nsite, nper, lo, gaps, _tm, _tip, floor_percent):
    d = mode_data(nsite, nper, 4, lo, gaps)
    periods = np.logspace(-3, 4, nper)
    sites = vd.read_data(written(tmp_path / "te.dat", vd.data_lines(periods, d)), floor_percent)
    assert len(sites) == nsite
    floor = floor_percent / 100.0
    for s, site in enumerate(sites):
        p = d.present[s]
        np.testing.assert_allclose(site.period, periods[p], rtol=RTOL)
        np.testing.assert_allclose(site.rho, d.rho[s, p], rtol=RTOL)
        np.testing.assert_allclose(site.phase, -d.phase[s, p], rtol=RTOL, atol=1e-5)   # exp(-iwt)
        np.testing.assert_allclose(site.e1, np.maximum(2 * d.rel[s, p], floor), rtol=RTOL)
        np.testing.assert_allclose(site.e2, np.maximum(d.rel[s, p], floor / 2), rtol=RTOL)
        assert site.sfac == 1.0


@pytest.mark.parametrize("nsite, nper, lo, te_gaps, tm_gaps, tip_gaps", DATA)
def test_vqn2di_tipper(tmp_path, nsite, nper, lo, te_gaps, tm_gaps, tip_gaps):
    te, tm = mode_data(nsite, nper, 5, lo, te_gaps), mode_data(nsite, nper, 6, lo, tm_gaps)
    tip = tipper_data(nsite, nper, 7, 10.0, (0.001, 0.5), tip_gaps)     # parts up to the programs' range
    periods = np.logspace(-3, 4, nper)
    columns = 3 * np.arange(nsite) + 2
    listed = tipper_listed(te, tm, tip)
    sites = vt.read_tipper(written(tmp_path / vt.TIPPER_FILE,
                                   vt.tipper_lines(periods, columns, tip, listed, 0.125)))
    assert [site.column for site in sites] == list(columns)
    for s, site in enumerate(sites):
        # te.dat's periods of the site, and those with a tipper where the run has a period.
        rows = np.flatnonzero(te.present[s] | (tip.present[s] & (te.present | tm.present).any(axis=0)))
        np.testing.assert_allclose(site.period, periods[rows], rtol=RTOL)
        p = tip.present[s, rows]
        np.testing.assert_allclose(site.value[p], tip.value[s, rows][p], rtol=RTOL, atol=1e-6)
        np.testing.assert_allclose(site.e_re[p], tip.sigma[s, rows][p], rtol=RTOL)
        np.testing.assert_array_equal(site.e_im, site.e_re)
        assert np.isnan(site.value[~p]).all() and (site.e_re[~p] == 0.125).all()


PARAMS = [  # ny, site columns, settings
    (5, [0, 1, 2, 3, 4], vp.Settings()),                            # a site in every column: no mapping
    (40, [3, 9, 17, 30], vp.Settings(maxit=0, target_rms=1.5, tau=0.3, damp=2.0, z_floor=0.025)),
    (VQN2DI_COLUMNS.limit + 1, list(range(0, 161, 10)), vp.Settings(maxit=200, z_floor=0.2)),   # --large
]


@pytest.mark.parametrize("ny, sites, settings", PARAMS)
def test_vqn2di_params(tmp_path, ny, sites, settings):
    mesh = mesh_of(ny, 4, sites)
    written(tmp_path / vp.PARAMS, vp.params_lines(settings, mesh))
    p = vp.read_params(tmp_path)
    assert (p.mode, p.tm, p.te, p.modfil, p.tmfil, p.tefil) == ("b", True, True, vp.MODEL, vp.TM_FILE, vp.TE_FILE)
    assert (p.maxit, p.ifix, p.fixfil, p.norm) == (settings.maxit, "n", None, "l")
    assert astuple(p.settings()) == pytest.approx(astuple(settings))
    assert p.floortm == p.floorte == pytest.approx(200.0 * settings.z_floor)
    columns = [c + 1 for c in sites]
    assert vp.station_columns(p, ny, len(sites), len(sites)) == [columns, columns]
