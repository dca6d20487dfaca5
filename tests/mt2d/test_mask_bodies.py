"""The mask against the forward problem: blocks hidden under a synthetic
line at depths above and below the depth of investigation (and beyond the
end of the line), each run with and without it (hidden_bodies).  A block
whose presence moves the data by less than one error is faded, one that
moves them by several errors is not, and the default depth of the
section is the depth the data reach.  `pytest -s` prints the table."""
import numpy as np
import pytest

from hidden_bodies import Body, line_folder, measure, table
from mt2d.plots import style
from mt2d.plots.model import section_extent
from mt2d.runs import open_run
from mt2d.runs.resolution import Mask, investigation_depth

PLACES = [(500.0, 0.0), (5000.0, 0.0), (20000.0, 0.0), (80000.0, 0.0), (150000.0, 0.0), (300000.0, 0.0),
          (2000.0, 60000.0)]       # depth, distance from the middle of the line (m)


@pytest.fixture(scope="module")
def measured(bin_dir, tmp_path_factory):
    tmp = tmp_path_factory.mktemp("bodies")
    folder = line_folder(bin_dir, tmp)
    bodies = [Body(d, f, x) for d, x in PLACES for f in (10.0, 0.1)]
    return folder, measure(bin_dir, folder, bodies, tmp)


def test_blocks_that_move_the_data_less_than_their_errors_are_faded(measured):
    _, bodies = measured
    print("\n" + table(bodies))
    seen = faded = 0
    for up, down in zip(bodies[::2], bodies[1::2]):
        assert up.faded == down.faded          # the mask does not know the sign of the change
        # The first-order change lies between the two (the conductor moves
        # the data more than the resistor), about their geometric mean.
        change = np.sqrt(up.change * down.change)
        assert up.change <= 1.3 * up.bound and change <= 1.6 * up.bound
        if change < 1.0:
            assert up.faded, up
            faded += 1
        if min(up.change, down.change) >= 3.0:
            assert not up.faded, up
            seen += 1
    assert seen >= 3 and faded >= 2           # bodies on both sides of the depth of investigation


def test_the_default_depth_is_the_depth_the_data_reach(measured):
    folder, bodies = measured
    run = open_run(folder)
    section = run.section()
    doi = investigation_depth(section, Mask())
    sx = np.array([s.x for s in section.sites])
    xc = 0.5 * (section.x_edges[:-1] + section.x_edges[1:])
    deepest = np.nanmax(doi[(xc >= sx.min()) & (xc <= sx.max())])
    below = [b.depth for b in bodies if b.faded and b.x == 0.0]
    above = [b.depth for b in bodies if not b.faded and b.x == 0.0]
    assert max(above) < deepest <= min(below) * 1.5
    extent = section_extent(section, run.responses())
    assert extent.depth == min(style.nice_ceiling(deepest / 1000.0) * 1000.0, np.ptp(sx))
