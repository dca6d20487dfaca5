"""Facts of the data fit pages, the pseudo-sections and the misfit history."""
import math

import numpy as np
import pytest
from matplotlib.container import ErrorbarContainer

from block_runs import kf2d_block, kf2d_rejecting, vqn2di_block  # noqa: F401
from mt2d.runs import open_run
from mt2d.runs.rmslog import read_rms_log
from mt2d.plots.datafit import SITES_PER_PAGE, _phase_limits, data_fit_pages
from mt2d.plots.misfit import misfit_figure
from mt2d.plots.pseudo import present_modes, pseudo_section_figure

from test_outputs_kf2d import KF2D_LOG


@pytest.fixture(scope="module")
def vqn2di_sites(vqn2di_block):
    run = open_run(vqn2di_block)
    return run, run.responses()


def test_data_fit_pages_hold_every_site_with_numbered_pages(vqn2di_sites):
    run, sites = vqn2di_sites
    pages = data_fit_pages(sites, "block", run.time_factor)
    per_page = SITES_PER_PAGE[0] * SITES_PER_PAGE[1]
    assert len(pages) == math.ceil(len(sites) / per_page) == 2
    for n, fig in enumerate(pages, 1):
        assert f"page {n} of 2" in fig._suptitle.get_text()
    titles = [ax.get_title() for fig in pages for ax in fig.axes if ax.get_title()]
    assert titles == [s.name for s in sites]


def test_data_fit_shows_observed_with_error_bars_and_computed_curves(vqn2di_sites):
    run, sites = vqn2di_sites
    fig = data_fit_pages(sites, "block", run.time_factor)[0]
    site = sites[0]
    rho_ax = next(ax for ax in fig.axes if ax.get_title() == site.name)
    assert rho_ax.get_yscale() == "log" and rho_ax.get_xscale() == "log"
    bars = [c for c in rho_ax.containers if isinstance(c, ErrorbarContainer)]
    te = bars[0]                                  # TE first, then TM
    np.testing.assert_allclose(te.lines[0].get_ydata(), site.observed["te_rho"])
    seg = te.lines[2][0].get_segments()           # one vertical bar per datum
    low, high = np.array([s[0][1] for s in seg]), np.array([s[1][1] for s in seg])
    factor = 10 ** site.error["te_rho"]
    np.testing.assert_allclose(low, site.observed["te_rho"] / factor, rtol=1e-9)
    np.testing.assert_allclose(high, site.observed["te_rho"] * factor, rtol=1e-9)
    curves = [ln for ln in rho_ax.get_lines() if ln.get_linestyle() == "-" and len(ln.get_xdata()) > 1]
    np.testing.assert_allclose(curves[0].get_ydata(), site.computed["te_rho"])
    # vqn2di's phases are drawn in its own convention, between -90 and 0.
    phase_ax = fig.axes[fig.axes.index(rho_ax) + 1]
    assert phase_ax.get_ylim() == (-90.0, 0.0)


def test_kf2d_tipper_panels_and_phase_convention(kf2d_block):
    run = open_run(kf2d_block)
    fig = data_fit_pages(run.responses(), "block", run.time_factor)[0]
    labels = [ax.get_ylabel() for ax in fig.axes]
    assert labels.count("tipper") == len(run.responses())
    lo, hi = fig.axes[1].get_ylim()          # kf2d's phases: the first quadrant at least
    assert lo <= 0.0 and hi >= 90.0
    assert _phase_limits(run.responses()[:2], run.time_factor) == (0.0, 90.0)


def test_pseudo_sections_put_periods_down_and_sites_across(vqn2di_sites):
    _, sites = vqn2di_sites
    assert present_modes(sites) == ["te", "tm"]
    fig = pseudo_section_figure(sites, "tm", "block")
    obs_ax = fig.axes[0]
    top, bottom = obs_ax.get_ylim()
    assert top > bottom                            # log period increases downwards
    mesh = obs_ax.collections[0]
    values = mesh.get_array().reshape(len(sites[0].period), len(sites))
    np.testing.assert_allclose(values[:, 0], np.log10(sites[0].observed["tm_rho"]))
    secondary = [c for c in obs_ax.child_axes]
    ticks = secondary[0].get_xticks()
    np.testing.assert_allclose(ticks, [s.x / 1000.0 for s in sites])
    assert [t.get_text() for t in secondary[0].get_xticklabels()] == [s.name for s in sites]


def test_normalised_residual_sign(vqn2di_sites):
    _, sites = vqn2di_sites
    s = sites[0]
    expected = np.log10(s.observed["tm_rho"] / s.computed["tm_rho"]) / s.error["tm_rho"]
    np.testing.assert_allclose(s.residual("tm_rho"), expected)
    fig = pseudo_section_figure(sites, "tm", "block")
    res = fig.axes[2].collections[0].get_array().reshape(len(s.period), len(sites))
    np.testing.assert_allclose(res[:, 0], expected)


def test_misfit_history_marks_rejected_trials(tmp_path):
    path = tmp_path / "zhb_ITER_rms.log"
    path.write_text(KF2D_LOG)
    h = read_rms_log(path)
    h.target_rms = 1.0
    fig = misfit_figure(h, "kf2d test")
    ax = fig.axes[0]
    by_gid = {ln.get_gid(): ln for ln in ax.get_lines() if ln.get_gid()}
    np.testing.assert_allclose(by_gid["rejected"].get_xdata(), [1])         # updates: ITER - 1
    np.testing.assert_allclose(by_gid["rejected"].get_ydata(), [5.1])
    np.testing.assert_allclose(by_gid["accepted"].get_xdata(), [0, 2])
    assert "KFITERnnn.RIT, nnn = N = ITER - 1" in fig.axes[1].get_xlabel()
    assert by_gid["rejected"].get_marker() != by_gid["accepted"].get_marker()
    assert "rejected trial (NEDWN = 0)" in [t.get_text() for t in ax.get_legend().get_texts()]
    assert "2 accepted, 1 rejected" in fig._suptitle.get_text()


def test_rejected_trials_of_a_real_run_are_marked_and_have_no_snapshot(kf2d_rejecting):
    run = open_run(kf2d_rejecting)
    h = run.history()
    rejected = h.iteration[~h.accepted]
    assert len(rejected) >= 2
    assert run.iterations == list(h.file_id[h.accepted])        # one snapshot per accepted model
    fig = misfit_figure(h, "kf2d rejecting")
    by_gid = {ln.get_gid(): ln for ln in fig.axes[0].get_lines() if ln.get_gid()}
    np.testing.assert_array_equal(by_gid["rejected"].get_xdata(), rejected - 1)
    np.testing.assert_allclose(by_gid["rejected"].get_ydata(), h.rms[~h.accepted])
    np.testing.assert_array_equal(by_gid["accepted"].get_xdata(), run.iterations)   # the snapshots' numbers


def test_vqn2di_misfit_history_has_no_rejected_marks(vqn2di_block):
    fig = misfit_figure(open_run(vqn2di_block).history(), "vqn2di test")
    gids = [ln.get_gid() for ln in fig.axes[0].get_lines()]
    assert "accepted" in gids and "rejected" not in gids


def test_tipper_panels_are_scaled_from_the_data_not_their_error_bars(kf2d_block):
    # One tipper datum with an error of 1e5 (a file's absurd variance) must
    # not flatten the panels: their range follows the values.
    sites = open_run(kf2d_block).responses()
    largest = max(np.nanmax(np.abs(np.concatenate([s.observed[c], s.computed[c]])))
                  for s in sites for c in ("tip_re", "tip_im"))
    assert 0.0 < largest < 5.0
    first = next(s for s in sites if np.isfinite(s.observed["tip_re"]).any())
    k = int(np.flatnonzero(np.isfinite(first.observed["tip_re"]))[0])
    first.error["tip_re"][k] = 1.0e5
    first.used["tip_re"][k] = True
    fig = data_fit_pages(sites, "block", "exp(+iwt)")[0]
    tipper_axes = [ax for ax in fig.axes if ax.get_ylabel() == "tipper"]
    assert tipper_axes and all(ax.get_ylim()[1] <= 2.0 * largest for ax in tipper_axes)


def test_a_missing_tipper_is_hatched_grey_not_drawn_as_zero(kf2d_block):
    import copy
    from mt2d.plots.pseudo import NO_DATA_FACE
    sites = copy.deepcopy(open_run(kf2d_block).responses())
    for comp in ("tip_re", "tip_im"):
        sites[1].observed[comp][:] = np.nan            # the second site has no tipper
    fig = pseudo_section_figure(sites, "tipper", "block")
    obs_ax = fig.axes[0]
    ground = [p for p in obs_ax.patches if p.get_gid() == "no-data"]
    assert len(ground) == 1 and ground[0].get_hatch() == "////"
    assert np.allclose(ground[0].get_facecolor()[:3], [float(NO_DATA_FACE)] * 3)
    mesh = obs_ax.collections[0]
    values = mesh.get_array().reshape(len(sites[0].period), len(sites))
    order = np.argsort([s.x for s in sites])
    column = int(np.flatnonzero(order == 1)[0])
    assert values.mask[:, column].all()                # not a colour, so the ground shows
    zero = np.array(mesh.cmap(mesh.norm(0.0))[:3])
    assert np.abs(zero - float(NO_DATA_FACE)).max() > 0.1          # and no colour of the scale is it
    assert "hatched grey where there is no datum" in fig._suptitle.get_text()


def test_pseudo_section_colour_bars_have_round_ticks(vqn2di_sites):
    _, sites = vqn2di_sites
    fig = pseudo_section_figure(sites, "tm", "block")
    from mt2d.plots import style
    bar = next(ax for ax in fig.axes if ax.get_ylabel() == "log10 app. res. (ohm-m)")
    mesh = fig.axes[0].collections[0]
    np.testing.assert_allclose(bar.get_yticks(), style.bar_ticks(mesh.norm.boundaries))
