"""Facts of the ensemble pictures: the page of median, spread and demanded
features (one colour scale per row, the conductor red where the members
put it, grey where nothing departs, faded where fewer than half of the
members resolve, depth downwards) and the fit bands over the data."""
import matplotlib.image as mpimg
import numpy as np
import pytest
from matplotlib.collections import PolyCollection, QuadMesh

from block_runs import colour_at, pixel_of, value_of_colour
from mt2d.ensemble.bands import SiteBand
from mt2d.ensemble.stats import cell_statistics, grid_for, sampled_resolved, sampled_values
from mt2d.plots import style
from mt2d.plots.ensemble import CALM, ensemble_page
from mt2d.plots.fit_bands import fit_band_pages
from mt2d.runs.common import COMPONENTS
from mt2d.runs.resolution import NO_SENSITIVITY
from test_ensemble_stats import KM, DepthMask, block_section


def stats_of(block_values, backgrounds, resolved_to=None):
    sections = [block_section(b, g, resolved_to=resolved_to) for b, g in zip(block_values, backgrounds)]
    grid = grid_for(sections[0], 10 * KM)
    return cell_statistics(sampled_values(sections, grid), grid, sampled_resolved(sections, grid, DepthMask())), \
        sections[0].sites


@pytest.fixture(scope="module")
def page(tmp_path_factory):
    """vqn2di-like members resolved to 6 km and kf2d-like ones to 8 km; the
    same conductor (log10 0) in both, a cover that varies."""
    a, sites = stats_of(np.linspace(-0.05, 0.05, 7), 2.0 + np.linspace(-0.8, 0.8, 7), 6.3 * KM)
    b, _ = stats_of(np.linspace(0.2, 0.3, 7), 2.4 + np.linspace(-0.8, 0.8, 7), 8.3 * KM)
    fig = ensemble_page([("vq", a, "7 members"), ("kf", b, "7 members")], sites, "t", DepthMask())
    png_path = style.save(fig, tmp_path_factory.mktemp("page"), "page", ("png",))[0]
    return fig, mpimg.imread(png_path), a, b


def text_of(fig, gid=None) -> str:
    """The caption (gid "caption") or, without a gid, every text of the figure."""
    return "\n".join(t.get_text() for t in fig.texts if gid is None or t.get_gid() == gid)


def meshes(ax, gid):
    return [c for c in ax.collections if isinstance(c, QuadMesh) and c.get_gid() == gid]


def test_each_row_has_one_colour_scale_and_depth_goes_down(page):
    fig, _, _, _ = page
    axes = np.array(fig.axes[:6]).reshape(3, 2)     # the panels, before the colour bars
    for row, gid in enumerate(("median", "spread", "demanded")):
        norms = [meshes(ax, gid)[0].norm for ax in axes[row]]
        assert norms[0].vmin == norms[1].vmin and norms[0].vmax == norms[1].vmax
    for ax in axes.ravel():
        top, bottom = ax.get_ylim()
        assert top > bottom == 0.0 and ax.get_xlim() == pytest.approx((2.0, 18.0))
    assert "depth below the sites" in axes[0, 0].get_ylabel()


def test_the_conductor_is_red_and_demanded_the_cover_grey(page):
    fig, png, _, _ = page
    axes = np.array(fig.axes[:6]).reshape(3, 2)
    for col, expected in ((0, 0.0), (1, 0.25)):
        median = meshes(axes[0, col], "median")[0]
        got, distance = value_of_colour(colour_at(png, *pixel_of(fig, axes[0, col], 8.0, 3.0, png.shape)), median)
        assert abs(got - expected) <= 0.25 and distance < 0.05
        # the demanded row: the conductor in the median's colour, the cover grey
        got, distance = value_of_colour(colour_at(png, *pixel_of(fig, axes[2, col], 8.0, 3.0, png.shape)), median)
        assert abs(got - expected) <= 0.25 and distance < 0.05
        grey = colour_at(png, *pixel_of(fig, axes[2, col], 14.0, 3.0, png.shape))
        np.testing.assert_allclose(grey, CALM(0)[:3], atol=0.02)


def test_what_half_the_members_do_not_resolve_is_faded(page):
    fig, png, a, b = page
    axes = np.array(fig.axes[:6]).reshape(3, 2)
    for col, stats, deep in ((0, a, 7.5), (1, b, 9.5)):
        faded = meshes(axes[0, col], "resolution-mask")
        assert faded and not np.ma.getmaskarray(faded[0].get_array()).reshape(stats.median.shape)[
            np.searchsorted(stats.grid.z, deep * KM), 40]
        shallow = colour_at(png, *pixel_of(fig, axes[0, col], 14.0, 1.0, png.shape))
        below = colour_at(png, *pixel_of(fig, axes[0, col], 14.0, deep, png.shape))
        assert below.mean() > shallow.mean() + 0.1          # towards white
    assert "fewer than 50 % of the members resolve" in text_of(fig, "caption")
    assert sum(c.get_gid() == "depth-of-investigation" for ax in fig.axes for c in ax.get_children()) == 6


def test_without_sensitivities_nothing_is_faded_and_the_caption_says_so():
    a, sites = stats_of(np.zeros(3), [1.5, 2.0, 2.5])
    fig = ensemble_page([("vq", a, "3 members")], sites, "t")
    assert NO_SENSITIVITY in text_of(fig, "caption")
    assert not any(c.get_gid() in ("resolution-mask", "depth-of-investigation")
                   for ax in fig.axes for c in ax.get_children())


def band(name, x, low, high, observed):
    period = np.array([0.1, 1.0, 10.0])
    values = {c: np.full(3, np.nan) for c in COMPONENTS}
    lo, hi, obs = dict(values), dict(values), dict(values)
    lo["te_rho"], hi["te_rho"], obs["te_rho"] = (np.full(3, v) for v in (low, high, observed))
    lo["te_phase"], hi["te_phase"], obs["te_phase"] = np.full(3, 40.0), np.full(3, 50.0), np.full(3, 45.0)
    median = {c: np.sqrt(lo[c] * hi[c]) for c in COMPONENTS}
    error = {c: np.full(3, 0.05) for c in COMPONENTS}
    used = {c: np.isfinite(obs[c]) for c in COMPONENTS}
    count = {c: np.where(np.isfinite(lo[c]), 5, 0) for c in COMPONENTS}
    return SiteBand(name, x, period, obs, error, used, lo, median, hi, count)


def test_fit_bands_span_the_members_over_the_data():
    vq = [band("A", 0.0, 80.0, 120.0, 100.0), band("B", 5000.0, 8.0, 12.0, 10.0)]
    kf = [band("A", 0.0, 50.0, 70.0, 100.0), band("B", 5000.0, 9.0, 11.0, 10.0)]
    figs = fit_band_pages([("vq", vq), ("kf", kf)], "t")
    assert len(figs) == 1 and "exp(+iwt)" in text_of(figs[0])
    rho_axes = [ax for ax in figs[0].axes if ax.get_title() == "A TE"]
    assert len(rho_axes) == 1
    ax = rho_axes[0]
    spans = {c.get_gid(): c.get_paths()[0].vertices[:, 1] for c in ax.collections if isinstance(c, PolyCollection)}
    assert spans["band-0"].min() == pytest.approx(80.0) and spans["band-0"].max() == pytest.approx(120.0)
    assert spans["band-1"].min() == pytest.approx(50.0) and spans["band-1"].max() == pytest.approx(70.0)
    assert ax.get_yscale() == "log"
    observed = [line for line in ax.lines if line.get_gid() == "observed"]
    assert sum(np.allclose(np.asarray(line.get_ydata(), float), 100.0) for line in observed) == 1   # drawn once
