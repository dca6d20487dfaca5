"""Ensemble statistics on the common grid: percentiles and spread per cell,
the background and the features the data demand, the share of members
resolving a cell, the depth the data reach, and both programs' sections
(cells and kf2d's sub-triangles) sampled alike."""
import numpy as np
import pytest

from mt2d.runs.grids import common_grid
from mt2d.campaign.ensembles import cell_rows
from mt2d.ensemble.stats import (cell_statistics, data_depth, grid_for, sampled_resolved, sampled_values)
from mt2d.runs.common import AIR, GROUND, Section, SiteMark

KM = 1000.0


class DepthMask:
    """Stands in for the sections' mask (its own rule is tested with it): a
    section resolves the faces whose centre lies above the depth below its
    sites that its sensitivity_rss holds."""
    def applies(self, s):
        return s.sensitivity_rss is not None

    def unresolved(self, s):
        zc = 0.5 * (s.z_edges[:-1] + s.z_edges[1:]) - s.sites[0].z
        weak = zc >= np.nanmax(s.sensitivity_rss)
        weak = weak[:, None, None] if s.triangles else weak[:, None]
        return np.broadcast_to(weak, s.material.shape) & (s.material == GROUND)

    def caption(self):
        return "faded: below the depth given; dashed: that depth"


def block_section(block_rho: float, background: float = 2.0, triangles: bool = False, resolved_to=None,
                  air_rows: int = 0) -> Section:
    """1 km cells over 0..20 km and 0..20 km deep under `air_rows` rows of
    air, sites every 2 km from 2 to 18 km; a block at 6..10 km along and
    2..4 km deep (log10 values); resolved (DepthMask) to `resolved_to` m."""
    x = np.arange(21) * KM
    z = np.arange(21 + air_rows) * KM
    values = np.full((20 + air_rows, 20), background)
    values[air_rows + 2:air_rows + 4, 6:10] = block_rho
    material = np.full(values.shape, GROUND)
    material[:air_rows] = AIR
    values[:air_rows] = np.nan
    sites = [SiteMark(f"S{k}", k * 2 * KM, air_rows * KM) for k in range(1, 10)]
    s = Section("s", x, z, values, material, sites)
    if resolved_to is not None:
        s.sensitivity_rss = np.full(values.shape, float(resolved_to))
    if triangles:
        s.log10_rho = np.repeat(s.log10_rho[:, :, None], 4, axis=2)
        s.material = np.repeat(material[:, :, None], 4, axis=2)
        if s.sensitivity_rss is not None:
            s.sensitivity_rss = np.repeat(s.sensitivity_rss[:, :, None], 4, axis=2)
    return s


@pytest.mark.parametrize("values, median, p16, p84", [
    ([1.0, 2.0, 3.0], 2.0, 1.32, 2.68),                # numpy's linear interpolation
    ([2.0, 2.0, 2.0, 2.0], 2.0, 2.0, 2.0),
    ([0.0, 1.0, np.nan, 3.0, 4.0], 2.0, 0.48, 3.52),   # a member without ground there
    ([5.0, np.nan, np.nan], np.nan, np.nan, np.nan),   # fewer than two members
])
def test_percentiles_and_spread_of_a_cell(values, median, p16, p84):
    grid = common_grid(0.0, 1.0, 1.0, (1, 1))
    s = cell_statistics(np.array(values, float)[:, None, None], grid, None)
    got = (s.median[0, 0], s.p16[0, 0], s.p84[0, 0], s.spread[0, 0])
    np.testing.assert_allclose(got, (median, p16, p84, (p84 - p16) / 2), atol=1e-12)
    assert s.count[0, 0] == np.isfinite(values).sum()


def test_the_background_and_the_features_that_depart_from_it():
    """Per row, the background is the median of the medians; a cell departs
    when its median is more than twice its spread from it, and is
    demanded when half the members or more resolve it."""
    grid = common_grid(0.0, 4.0, 2.0, (2, 4))
    members = np.array([[[2.0, 2.0, 0.0, 1.0], [3.0, 3.0, 3.0, 3.0]]] * 5)
    members[:, 0, :2] += np.linspace(-0.5, 0.5, 5)[:, None]         # 0.5 from it, spread 0.32: no
    members[:, 0, 3] += np.linspace(-0.8, 0.8, 5)                  # on it, a wide spread: no
    members[:, 0, 2] += np.linspace(-0.1, 0.1, 5)
    resolved = np.ones((4,) + members.shape[1:], dtype=bool)
    resolved[:3, 0, 2] = False                                      # one member of four resolves it
    s = cell_statistics(members, grid, resolved)
    np.testing.assert_allclose(s.background, [1.5, 3.0])
    assert s.departs.tolist() == [[False, False, True, False], [False, False, False, False]]
    assert s.demanded.tolist() == [[False, False, False, False], [False, False, False, False]]
    np.testing.assert_allclose(s.resolved_share[0], [1.0, 1.0, 0.25, 1.0])
    assert s.sensitivity_members == 4
    resolved[:2, 0, 2] = True                                       # now three of four
    assert cell_statistics(members, grid, resolved).demanded[0, 2]
    # without sensitivities every cell counts as resolved
    assert cell_statistics(members, grid, None).demanded.tolist() == s.departs.tolist()


@pytest.mark.parametrize("triangles", [False, True])
def test_a_block_the_members_agree_on_is_a_demanded_feature(triangles):
    """Members that all hold the conductive block, with a little scatter,
    and a cover that varies from member to member: the block departs, the
    cover does not (the cells and kf2d's sub-triangles alike)."""
    sections = [block_section(block, background, triangles)
                for block, background in zip(np.linspace(-0.05, 0.05, 9), 2.0 + np.linspace(-1.0, 1.0, 9)[::-1])]
    grid = grid_for(sections[0], 10 * KM)
    assert (grid.x_edges[0], grid.x_edges[-1], grid.z_edges[-1]) == (2 * KM, 18 * KM, 10 * KM)
    s = cell_statistics(sampled_values(sections, grid), grid, None)
    inside = ((grid.z > 2.2 * KM) & (grid.z < 3.8 * KM))[:, None] & ((grid.x > 6.2 * KM) & (grid.x < 9.8 * KM))
    outside = ((grid.z > 5 * KM)[:, None] | (grid.x < 5 * KM)[None, :] | (grid.x > 11 * KM)[None, :])
    assert s.demanded[inside].all() and not s.demanded[outside].any()
    assert np.all(np.abs(s.median[inside]) < 0.1) and np.all(s.spread[inside] < 0.1)
    assert np.all(s.spread[outside] > 0.3)


def test_sampling_leaves_out_the_air_and_measures_depth_below_the_sites():
    s = block_section(0.0, air_rows=3)
    grid = grid_for(s, 6 * KM)
    v = sampled_values([s], grid)[0]
    assert np.isfinite(v).all()                        # below the sites: ground only
    rows = (grid.z > 2 * KM) & (grid.z < 4 * KM)
    cols = (grid.x > 6 * KM) & (grid.x < 10 * KM)
    assert np.all(v[np.ix_(rows, cols)] == 0.0) and np.all(v[~rows] == 2.0)


@pytest.mark.parametrize("members, expected, how", [
    ([6.7, 6.7, 6.7], 8.0, "the depth the data reach"),            # face 6..7 km, rounded up
    ([3.3, 3.3, 12.1, 12.1, 12.1], 15.0, "the depth the data reach"),  # what half the members resolve
    ([3.3, 3.3, 3.3, 12.1, 12.1], 3.0, "the depth the data reach"),
    ([30.0, 30.0], 16.0, "the depth the data reach"),              # never below the profile's length
    ([None, None], 8.0, "no sensitivity"),                         # half the profile's length
])
def test_the_depth_the_data_reach(members, expected, how):
    sections = [block_section(0.0, resolved_to=None if d is None else d * KM) for d in members]
    depth, said = data_depth(sections, DepthMask())
    assert depth == pytest.approx(expected * KM) and how in said


def test_each_members_own_mask_decides_where_it_resolves():
    sections = [block_section(0.0, resolved_to=d * KM, triangles=t) for d, t in ((4.0, False), (9.0, True))]
    sections.append(block_section(0.0))                            # no sensitivity: not counted
    grid = grid_for(sections[0], 12 * KM)
    resolved = sampled_resolved(sections, grid, DepthMask())
    assert resolved.shape[0] == 2
    deep = grid.z > 10 * KM
    assert not resolved[:, deep].any()
    assert resolved[0, grid.z < 2 * KM].all() and resolved[1, grid.z < 5 * KM].all()
    assert not resolved[0, (grid.z > 5 * KM) & ~deep].any()


def test_the_statistics_do_not_depend_on_the_members_order():
    rng = np.random.default_rng(8)
    sections = [block_section(rng.normal(0.0, 0.3), background=rng.normal(2.0, 0.5),
                              resolved_to=rng.uniform(3, 9) * KM) for _ in range(7)]
    grid = grid_for(sections[0], 10 * KM)

    def rows(order):
        chosen = [sections[i] for i in order]
        return cell_rows(cell_statistics(sampled_values(chosen, grid), grid,
                                         sampled_resolved(chosen, grid, DepthMask())))
    assert rows(range(7)) == rows([6, 2, 4, 0, 1, 5, 3])
