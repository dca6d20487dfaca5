"""`mt2d compare`: sections resampled onto one grid (cells and kf2d's
sub-triangles alike), their log10 ratio, one colour scale and one phase
convention in the pictures, and the files it writes."""
import numpy as np
import pytest

from block_runs import copy_run, kf2d_block, vqn2di_block  # noqa: F401
from mt2d.compare.command import labels_of, load, shared_extent
from mt2d.plots.comparison import ratio_figure, ratio_values, sections_figure
from mt2d.runs.grids import common_grid, sample
from mt2d.runs.common import GROUND, Section, SiteMark
from test_cli import run_mt2d
from test_progress import assert_progress

BLOCK = ((4000.0, 6000.0), (1000.0, 2000.0))      # x, z (m) of the body the second model adds


def cells(log10_host=2.0, block=None, step=500.0):
    x, z = np.arange(0.0, 10000.0 + step, step), np.arange(0.0, 5000.0 + step, step)
    values = np.full((len(z) - 1, len(x) - 1), log10_host)
    if block is not None:
        xc, zc = 0.5 * (x[:-1] + x[1:]), 0.5 * (z[:-1] + z[1:])
        (x0, x1), (z0, z1) = BLOCK
        values[np.ix_((zc > z0) & (zc < z1), (xc > x0) & (xc < x1))] = block
    return Section("cells", x, z, values, np.full(values.shape, GROUND), [SiteMark("a", 5000.0, 0.0)])


def triangles(log10_host=2.0, step=250.0):
    x, z = np.arange(0.0, 10000.0 + step, step), np.arange(0.0, 5000.0 + step, step)
    values = np.full((len(z) - 1, len(x) - 1, 4), log10_host)
    return Section("triangles", x, z, values, np.full(values.shape, GROUND), [SiteMark("a", 5000.0, 0.0)])


def test_the_ratio_is_zero_where_the_models_agree_and_the_body_where_not():
    grid = common_grid(0.0, 10000.0, 5000.0, points=(50, 100))
    diff, weak = ratio_values(triangles(), cells(block=0.5), grid)
    xx, zz = np.meshgrid(grid.x, grid.z)
    (x0, x1), (z0, z1) = BLOCK
    inside = (xx > x0) & (xx < x1) & (zz > z0) & (zz < z1)
    np.testing.assert_allclose(diff[inside], -1.5)
    np.testing.assert_allclose(diff[~inside], 0.0)
    assert not weak.any()


@pytest.mark.parametrize("point, t", [((4125.0, 1010.0), 0), ((4005.0, 1125.0), 1),
                                      ((4125.0, 1240.0), 2), ((4245.0, 1125.0), 3)])
def test_a_point_takes_the_sub_triangle_it_lies_in(point, t):
    section = triangles()
    values = np.zeros(section.log10_rho.shape)
    values[..., t] = 1.0
    grid = common_grid(0.0, 10000.0, 5000.0)
    grid.x, grid.z = np.array([point[0]]), np.array([point[1]])
    assert sample(section, values, grid)[0, 0] == 1.0


def test_points_below_the_sites_line_up_meshes_with_air_rows():
    flat = cells(block=0.5)
    air_above = cells(block=0.5)
    air_above.z_edges = air_above.z_edges + 300.0      # the same earth 300 m lower in its mesh
    air_above.sites = [SiteMark("a", 5000.0, 300.0)]
    diff, _ = ratio_values(flat, air_above, common_grid(0.0, 10000.0, 4000.0), mask=None)
    np.testing.assert_allclose(diff, 0.0)


@pytest.fixture(scope="module")
def both(vqn2di_block, kf2d_block):
    runs = load([vqn2di_block, kf2d_block])
    return runs, shared_extent(runs, 8.0, None, 1e-3)


def test_both_sections_share_one_colour_scale_and_extent(both):
    runs, extent = both
    fig = sections_figure(runs, extent)
    panels = [ax for ax in fig.axes if ax.collections and ax.get_ylabel() == "depth (km)"]
    assert len(panels) == 2
    bounds = [np.asarray(ax.collections[0].norm.boundaries) for ax in panels]
    np.testing.assert_array_equal(bounds[0], bounds[1])
    assert [ax.get_xlim() for ax in panels][0] == panels[1].get_xlim()
    assert panels[0].get_ylim() == panels[1].get_ylim() == (8.0, 0.0)


def test_phases_are_shown_in_one_convention(both):
    runs, _ = both
    for r in runs:       # vqn2di's exp(-iwt) phases turned: both near +45 over the host
        phases = np.concatenate([s.computed[c] for s in r.responses for c in ("te_phase", "tm_phase")])
        assert np.nanmedian(phases) > 20.0, r.label


def test_a_run_against_itself_has_a_zero_ratio(vqn2di_block, tmp_path):
    runs = load([vqn2di_block, copy_run(vqn2di_block, tmp_path / "again")])
    extent = shared_extent(runs, 8.0, None, 1e-3)
    fig = ratio_figure(runs, extent, common_grid(extent.x0, extent.x1, extent.depth))
    mesh = [c for c in fig.axes[0].collections if c.get_gid() == "log10-ratio"][0]
    values = np.ma.masked_invalid(mesh.get_array())
    assert values.count() > 1000 and np.abs(values).max() == 0.0


def test_the_command_writes_every_file(vqn2di_block, kf2d_block, tmp_path):
    out = tmp_path / "cmp"
    r = run_mt2d("compare", str(vqn2di_block), str(kf2d_block), "--out", str(out), "--format", "png,svg",
                 "--depth", "8")
    assert r.returncode == 0, r.stderr
    made = sorted(p.name for p in out.iterdir())
    assert {"sections.png", "ratio.png", "fits_p1.png", "site_rms.png", "site_rms.csv"} <= set(made)
    assert_progress(r.stderr, "compare", pictures=sum(name.endswith(".png") for name in made))
    assert "reading the runs [" in r.stderr
    labels = labels_of([vqn2di_block, kf2d_block])
    assert f"compare {labels[0]}, {labels[1]}:" in (out / "site_rms.svg").read_text()    # the runs named
    table = (out / "site_rms.csv").read_text().splitlines()
    assert table[0] == "run,site,distance_km,mode,data,rms"
    assert {line.split(",")[0] for line in table[1:]} == set(labels_of([vqn2di_block, kf2d_block]))
    again = run_mt2d("compare", str(vqn2di_block), str(kf2d_block), "--out", str(out))
    assert again.returncode == 1 and "--force" in again.stderr


@pytest.mark.parametrize("args, message", [(["ONE"], "at least two run folders"),
                                           (["ONE", "TWO", "--width", "-1"], "--width -1")])
def test_bad_requests_are_refused(vqn2di_block, tmp_path, args, message):
    args = [str(vqn2di_block) if a in ("ONE", "TWO") else a for a in args]
    r = run_mt2d("compare", *args, "--out", str(tmp_path / "x"))
    assert r.returncode == 1 and message in r.stderr
    assert not (tmp_path / "x").exists()
