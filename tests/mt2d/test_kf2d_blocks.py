"""kf2d's media as blocks: they tile the mesh exactly, grow with depth and
beyond the end sites, keep to their share of the data, and kf2d reads
them as it reads any listed rows."""
import math
import subprocess

import numpy as np
import pytest

from mt2d.errors import Mt2dError
from mt2d.kf2d.blocks import (MAX_HEIGHT_SCALE, MAX_ROW_MEDIA, OUTER_WIDTH, BlockOptions, draw_blocks, keeps,
                              plan_blocks, scale_steps)
from mt2d.kf2d.control import Settings, control_lines, read_control
from mt2d.prepare.mesh import MeshOptions, build_mesh, skin_depth
from mt2d.prepare.topography import shape
from prepared import prepare
from synthetic import Line, make_sites

ET16 = np.array([0.0, 9140, 15200, 20100, 25220, 29880, 34800, 38970, 42460, 50190, 57690, 65110,
                 73150, 82630, 90070, 99850])
CASES = [  # site distances (m), periods (s), rho, layer interfaces (m), data, options
    (np.arange(12) * 2500.0, np.logspace(-3, 2, 16), 300.0, (), 768, BlockOptions()),
    (ET16, np.logspace(-3.5, 3, 20), 100.0, (), 1280, BlockOptions()),
    (ET16, np.logspace(-3.5, 3, 20), 100.0, (), 1280, BlockOptions(width=2.0, fraction=0.1)),
    (np.array([0.0, 1000.0, 1500.0]), np.logspace(-1, 4, 10), 1000.0, (), 120, BlockOptions()),
    (np.arange(6) * 3000.0, np.logspace(-2, 3, 8), 100.0, (300.0, 2500.0), 192, BlockOptions()),
    (np.arange(6) * 3000.0, np.logspace(-2, 3, 8), 100.0, (), 10 ** 5, BlockOptions()),   # no cap
]


def layered(mesh, interfaces):
    tops = mesh.row_tops()
    return 100.0 * 10.0 ** np.searchsorted(np.asarray(interfaces, float), tops, side="right")


def bounds_of(folder):
    """PMIN and PMAX as i2mtpr gives them (record 5)."""
    values = (folder / "i2mtpr").read_text().splitlines()[4].split()
    return float(values[2]), float(values[3])


def planned(distance, periods, rho, interfaces, ndata, options):
    mesh = build_mesh(distance, periods, rho, rho, MeshOptions(), interfaces)
    row_rho = layered(mesh, interfaces)
    core = skin_depth(rho, periods.max())
    return mesh, row_rho, core, plan_blocks(mesh, row_rho, core, ndata, options,
                                            skin_depth(rho, periods.min()))


@pytest.mark.parametrize("distance, periods, rho, interfaces, ndata, options", CASES)
def test_blocks_tile_the_mesh_and_keep_to_their_share(distance, periods, rho, interfaces, ndata, options):
    mesh, row_rho, core, plan = planned(distance, periods, rho, interfaces, ndata, options)
    # Rows: earth rows 1 .. the last row above the core depth, in order,
    # none across a layer of the start.
    last = max(1, min(mesh.nz - 1, int(np.searchsorted(mesh.row_tops(), core))))
    assert plan.nerp[0] == 1 and plan.nerpend == last
    for a, b in plan.row_ranges():
        assert a <= b and len(set(row_rho[a - 1:b])) == 1
    assert [b + 1 for _, b in plan.row_ranges()[:-1]] == plan.nerp[1:]
    # Columns: whole common-mesh cells from edge to edge; on kf2d's element
    # columns a site column's two halves stay together.
    elem_edges = np.concatenate([[0.0], np.cumsum(mesh.kf2d_widths())])
    cell_edges = np.concatenate([[0.0], np.cumsum(mesh.dy)])
    for cols, cells in zip(plan.columns, plan.cells):
        assert cols[0] == 1 and cols[-1] == mesh.kf2d_nodey - 1
        assert all(a < b for a, b in zip(cols[:-1], cols[1:-1]))
        assert cells[0][0] == 0 and cells[-1][1] == mesh.ny
        assert all(c1 == n0 and c0 < c1 for (c0, c1), (n0, _) in zip(cells, cells[1:] + [(mesh.ny, 0)]))
        np.testing.assert_allclose(elem_edges[np.array(cols[:-1]) - 1], [cell_edges[c0] for c0, _ in cells])
    assert plan.nmed <= max(1, int(options.fraction * ndata)) and max(plan.media) <= MAX_ROW_MEDIA
    assert plan.classes == [[1] * n for n in plan.media]
    # The scales are the first of their steps that keep to the share: the
    # rows' first, to MAX_HEIGHT_SCALE, then the widths'.
    steps = list(scale_steps())
    at = steps.index((plan.scale, plan.width_scale))
    assert plan.scale <= MAX_HEIGHT_SCALE * (1 + 1e-9)
    assert plan.width_scale == 1.0 or plan.scale == MAX_HEIGHT_SCALE
    if at:
        before = draw_blocks(mesh, row_rho, core, ndata, options, skin_depth(rho, periods.min()), steps[at - 1])
        assert not keeps(before, options)


@pytest.mark.parametrize("distance, periods, rho, interfaces, ndata, options", CASES)
def test_blocks_grow_with_depth_and_beyond_the_end_sites(distance, periods, rho, interfaces, ndata,
                                                        options):
    mesh, _, _, plan = planned(distance, periods, rho, interfaces, ndata, options)
    edges = mesh.left + np.concatenate([[0.0], np.cumsum(mesh.dy)])
    tops = np.concatenate([[0.0], np.cumsum(mesh.dz)])
    cols = np.sort(mesh.site_columns)
    site_x = 0.5 * (edges[cols] + edges[cols + 1])
    width = options.width * plan.width_scale
    inner_counts = []
    for (a, b), cells in zip(plan.row_ranges(), plan.cells):
        d = 0.5 * (tops[a - 1] + tops[b])
        inner = [(c0, c1) for c0, c1 in cells if c0 >= cols[0] and c1 <= cols[-1] + 1]
        assert sum(c1 - c0 for c0, c1 in inner) == cols[-1] + 1 - cols[0]
        # Every inner block holds a site; while blocks would be narrower
        # than the site spacing, one site each.
        per_block = [np.count_nonzero((site_x > edges[c0]) & (site_x < edges[c1])) for c0, c1 in inner]
        assert min(per_block) >= 1
        if width * d < np.diff(site_x).min():
            assert max(per_block) == 1
        # No inner block much wider than the rule.
        widest = max(edges[c1] - edges[c0] for c0, c1 in inner)
        assert widest <= 1.5 * width * d + 2 * np.diff(site_x).max() + 1.0      # n = round(span / (w d))
        inner_counts.append(len(inner))
        # Beyond the end sites each block is at least as wide as the rule
        # asks, measured from its inner edge (the one at the mesh edge
        # takes what is left).
        for c0, c1 in cells:
            if c0 == 0 or c1 == mesh.ny:
                continue
            if c1 <= cols[0]:
                x = site_x[0] - edges[c1]
            elif c0 > cols[-1]:
                x = edges[c0] - site_x[-1]
            else:
                continue
            assert edges[c1] - edges[c0] >= OUTER_WIDTH * width * math.hypot(d, x) * (1 - 1e-9)
    assert inner_counts == sorted(inner_counts, reverse=True)
    assert inner_counts[-1] < inner_counts[0] or len(distance) <= 3


def _relief(mesh, distance, elev):
    """The mesh with the ground through the sites' elevations."""
    return shape(mesh, distance, elev, lambda depth: np.full_like(depth, 100.0), flat=False)


@pytest.mark.parametrize("elev", [
    ET16 * 0.0004 + 206.0,                                          # a gentle slope of 40 m
    np.array([1437, 1540, 1555, 1544, 1802, 1902, 1653, 1754, 1700, 1600, 1500, 1450, 1480, 1520, 1600,
              1650.0]),                                             # hills and a valley of 460 m
])
def test_blocks_under_topography_keep_to_the_depth_below_the_ground(elev):
    # The relief rows are not depth: over topography the blocks come out
    # like those of the flat mesh (about as many, no wider), every one of
    # them holds ground, and only the rows may need to be made thicker.
    periods, rho, ndata = np.logspace(-3.5, 3, 20), 10.0, 1280
    flat_mesh = build_mesh(ET16, periods, rho, rho, MeshOptions())
    shaped = _relief(flat_mesh, ET16, elev)
    assert shaped.surface.on and shaped.mesh.air_rows.max() >= 10
    core = skin_depth(rho, periods.max())
    thin = skin_depth(rho, periods.min())
    flat = plan_blocks(flat_mesh, None, core, ndata, BlockOptions(), thin)
    plan = plan_blocks(shaped.mesh, None, core + shaped.band_depth, ndata, BlockOptions(), thin)
    assert plan.scale <= MAX_HEIGHT_SCALE and plan.width_scale <= flat.width_scale
    assert plan.nmed <= 1.25 * flat.nmed
    assert plan.nprow <= flat.nprow + shaped.band_depth / plan.thinnest_m + 1
    air = shaped.mesh.air_rows
    for (a, b), cells in zip(plan.row_ranges(), plan.cells):
        for c0, c1 in cells:
            assert (air[c0:c1] < b).any(), f"rows {a}..{b}, columns {c0}..{c1}: no ground"
    # Every site's ground lies at the top of a parameter row, or within the
    # thinnest row's thickness below one.
    tops = np.concatenate([[0.0], np.cumsum(shaped.mesh.dz)])
    starts = tops[np.array(plan.nerp) - 1]
    for c in shaped.mesh.site_columns:
        g = tops[air[c]]
        above = starts[starts <= g + 1e-6].max()
        assert g - above <= plan.thinnest_m + 1e-6 + 0.86 * (g - tops[0])


def test_a_share_no_blocks_can_keep_is_refused():
    mesh = build_mesh(np.arange(6) * 3000.0, np.logspace(-2, 3, 8), 100.0, 100.0, MeshOptions())
    with pytest.raises(Mt2dError, match="--media-fraction"):
        plan_blocks(mesh, np.full(mesh.nz, 100.0), 1.0e4, 100, BlockOptions(fraction=0.001))


def test_kf2d_reads_the_blocks_and_the_data_bounds(bin_dir, tmp_path):
    # A layered earth (100, 10, 1000 ohm-m) started from the truth: kf2d
    # takes every block's start from its cells, so the first model fits to
    # the noise; the listing counts the planned media.
    periods = np.logspace(-2.5, 3, 23)
    sites = make_sites(Line(), periods, ([100.0, 10.0, 1000.0], [1000.0, 4000.0]), noise=0.0, seed=3)
    prepare(tmp_path, sites, periods=10, start_layers="100:1000,10:4000,1000", maxit=0)
    folder = tmp_path / "out" / "kf2d"
    control = read_control(folder / "i2mtpr")
    assert control.igen == 0
    r = subprocess.run([str(bin_dir / "kf2d"), str(folder), "log"], capture_output=True, text=True)
    assert r.returncode == 0, r.stdout[-2000:]
    nmed = sum(len(row.icol) for row in control.rows)
    assert f"NUMBER OF MEDIA FOR INVERSION ={nmed:6d}" in (folder / "ot2dmt").read_text()
    assert nmed <= 0.25 * 6 * 10 * 4
    rms = float((folder / "zhb_ITER_rms.log").read_text().split("RMSERR =")[1].split(",")[0])
    assert rms < 0.01
    # The bounds: a decade beyond the apparent resistivities of the data
    # (between 10 and 100 ohm-m here), on two significant digits.
    rho = [float(v) for line in (folder / "datinmt").read_text().splitlines()[1:]
           for v in line.split()[2:3] if len(line.split()) == 5]
    pmin, pmax = bounds_of(folder)
    assert pmin <= min(rho) / 10 < pmin * 1.1
    assert pmax >= max(rho) * 10 > pmax / 1.1


@pytest.mark.parametrize("options, igen, bounds", [
    (dict(media="cells"), 1, None),
    (dict(start_rho=1.0e6), 0, (None, 1.0e6)),        # the start widens the bounds
    (dict(start_rho=0.01), 0, (0.01, None)),
])
def test_prepare_options_of_the_media(tmp_path, options, igen, bounds):
    sites = make_sites(Line(), np.logspace(-2, 2, 9), ([100.0], []), noise=0.0, seed=1)
    outcome = prepare(tmp_path, sites, periods=6, **options)
    control = read_control(tmp_path / "out" / "kf2d" / "i2mtpr")
    pmin, pmax = bounds_of(tmp_path / "out" / "kf2d")
    assert control.igen == igen
    summary = "\n".join(outcome.lines)
    assert "resistivity bounds" in summary and ("cells" in summary) == (igen == 1)
    if bounds:
        low, high = bounds
        assert (low is None or pmin == low) and (high is None or pmax == high)
        assert "widened to the starting model" in summary


def test_control_records_round_trip(tmp_path):
    mesh, row_rho, _, plan = planned(*CASES[1])
    lines = control_lines(plan, len(mesh.site_columns), 20, Settings())
    (tmp_path / "i2mtpr").write_text("\n".join(lines) + "\n")
    control = read_control(tmp_path / "i2mtpr")
    assert control.nprow == plan.nprow and [r.nerp for r in control.rows] == plan.nerp
    assert [list(r.icol) + [r.icend] for r in control.rows] == plan.columns
    assert control.nerpend == plan.nerpend
