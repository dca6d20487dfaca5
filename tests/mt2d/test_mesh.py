"""The common mesh: sites at column centres, bounded growth, padding and
depth in skin depths, layer interfaces on row boundaries, and kf2d's
receivers on the nodes that split the site columns."""
from dataclasses import replace

import numpy as np
import pytest

from mt2d.prepare.mesh import MeshOptions, build_mesh, skin_depth

LAYOUTS = [  # site distances (m), options
    ([0.0, 3000.0, 6000.0, 9000.0, 12000.0, 15000.0], MeshOptions()),
    ([0.0, 500.0, 4000.0, 4100.0, 12000.0], MeshOptions()),
    ([-2000.0, 7000.0, 1000.0], MeshOptions(cell_width=700.0, first_fraction=0.1)),
    ([0.0, 99850.0, 9140.0, 50190.0], MeshOptions(pad_growth=1.3, depth_factor=2.0, side_factor=4.0)),
]
PERIODS = np.array([0.001, 0.1, 10.0, 1000.0])
RHO_SHORT, RHO_LONG = 30.0, 300.0


@pytest.mark.parametrize("distance, opts", LAYOUTS)
def test_columns_rows_and_receivers(distance, opts):
    distance = np.array(distance)
    m = build_mesh(distance, PERIODS, RHO_SHORT, RHO_LONG, opts)
    d_min, d_max = skin_depth(RHO_SHORT, 0.001), skin_depth(RHO_LONG, 1000.0)
    # Every site at the centre of its own column.
    np.testing.assert_allclose(m.column_centres()[m.site_columns], distance, atol=1e-6)
    assert len(set(m.site_columns)) == len(distance)
    # Core columns no wider than the core width; padding grows by a bounded
    # ratio and reaches the side padding on both sides.
    order = np.sort(m.site_columns)
    core = m.dy[order[0]:order[-1] + 1]
    h = opts.cell_width or np.median(np.diff(np.sort(distance))) / 3
    assert core.max() <= h * (1 + 1e-9)
    ratio = m.dy[1:] / m.dy[:-1]
    outside = np.r_[np.arange(order[0]), np.arange(order[-1], m.ny - 1)]
    assert np.all(ratio[outside] <= opts.pad_growth + 1e-9)
    assert np.all(1 / ratio[outside] <= opts.pad_growth + 1e-9)
    assert m.dy[:order[0]].sum() >= opts.side_factor * d_max
    assert m.dy[order[-1] + 1:].sum() >= opts.side_factor * d_max
    # Rows: the first a fraction of the shortest skin depth, bounded growth,
    # the bottom below the depth padding, a basement row as thick as the last.
    assert m.dz[0] == pytest.approx(opts.first_fraction * d_min)
    assert np.all(m.dz[1:] / m.dz[:-1] <= max(opts.row_growth, opts.pad_growth) + 1e-9)
    assert m.dz[:-1].sum() >= opts.depth_factor * d_max
    assert m.dz[-1] == m.dz[-2]
    # kf2d: site columns halved, the receiver node at the site.
    widths = m.kf2d_widths()
    assert len(widths) + 1 == m.kf2d_nodey == m.ny + len(distance) + 1
    y = np.concatenate([[0.0], np.cumsum(widths)])
    np.testing.assert_allclose(y[m.kf2d_receivers() - 1], distance - m.left, atol=1e-6)
    assert m.kf2d_nodez == m.nz + 1


@pytest.mark.parametrize("extra", [
    {},                                   # the site columns halved only
    {0: (0.1, 0.3), 5: (0.9,)},           # further cuts beside the sites
    "sites",                              # cuts inside the site columns too, one at the middle
])
def test_kf2d_columns_with_further_cuts(extra):
    distance = np.array([0.0, 3000.0, 6000.0])
    m = build_mesh(distance, PERIODS, RHO_SHORT, RHO_LONG)
    if extra == "sites":
        extra = {int(c): (0.05, 0.5, 0.7) for c in m.site_columns}
    cuts = tuple(extra.get(i, ()) for i in range(m.ny))
    m = replace(m, kf2d_extra_cuts=cuts)
    widths = m.kf2d_widths()
    added = sum(len([f for f in c if f != 0.5]) for c in cuts)
    assert m.kf2d_nodey == len(widths) + 1 == m.ny + len(distance) + added + 1
    # Every column's elements fill it, in order.
    col = m.kf2d_columns()
    np.testing.assert_allclose(np.bincount(col, weights=widths), m.dy, rtol=1e-12)
    assert np.all(np.diff(col) >= 0)
    starts = m.kf2d_column_starts()
    assert list(starts[:-1]) == [int(np.argmax(col == i)) + 1 for i in range(m.ny)]
    # The receivers on the sites.
    y = np.concatenate([[0.0], np.cumsum(widths)])
    np.testing.assert_allclose(y[m.kf2d_receivers() - 1], distance - m.left, atol=1e-6)


def test_layer_interfaces_become_row_boundaries():
    interfaces = [5.0, 50.0, 1000.0, 1003.0, 5000.0, 1e9]
    m = build_mesh([0.0, 1000.0], PERIODS, RHO_SHORT, RHO_LONG, MeshOptions(), interfaces)
    plain = build_mesh([0.0, 1000.0], PERIODS, RHO_SHORT, RHO_LONG, MeshOptions())
    tops = np.concatenate([[0.0], np.cumsum(m.dz)])
    for z in interfaces[:-1]:
        assert np.isclose(tops, z, rtol=1e-12).any(), z
    assert np.all(m.dz > 0)
    # Moving boundaries adds one only where two interfaces share the nearest one.
    assert m.nz in (plain.nz, plain.nz + 1)


def test_two_sites_at_one_distance_are_refused():
    from mt2d.errors import Mt2dError
    with pytest.raises(Mt2dError, match="same distance"):
        build_mesh([0.0, 10.0, 10.0], PERIODS, RHO_SHORT, RHO_LONG)
