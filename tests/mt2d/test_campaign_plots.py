"""Facts of a campaign's pictures: the knee ringed and named on the
trade-off curve, one colour scale for every section of the gallery (a
conductor red wherever it is), one line per run in the rms picture."""
import math

import numpy as np
from matplotlib.collections import QuadMesh

from mt2d.campaign.runs import Run
from mt2d.campaign.summary import Row, mark_knees
from mt2d.plots import style
from mt2d.plots.gallery import gallery_figure
from mt2d.plots.iterations import iterations_figure
from mt2d.plots.tradeoff import tradeoff_figure
from mt2d.runs.common import GROUND, History, Section, SiteMark


def rows_of_an_l_curve():
    rows = []
    for tau, rough, rms in ((100.0, 0.1, 10.0), (30.0, 0.2, 3.0), (10.0, 0.4, 1.2), (3.0, 0.8, 1.1),
                            (1.0, 1.6, 1.05)):
        run = Run(f"a_vqn2di_tau{tau:g}_rho300_it5", "vqn2di", "a", 300.0, 5, tau=tau)
        history = History("vqn2di", np.arange(4), np.array([20.0, 5.0, 2.0, rms]), np.ones(4, bool),
                          np.ones(4))
        rows.append(Row(run, "finished", 3, rms, rough, 1.0, "w", history))
    mark_knees(rows)
    return rows


def test_the_knee_is_ringed_and_named_on_log_axes(tmp_path):
    rows = rows_of_an_l_curve()
    assert [r.run.tau for r in rows if r.knee] == [10.0]
    fig = tradeoff_figure(rows, "t")
    ax = fig.axes[0]
    assert ax.get_xscale() == "log" and ax.get_yscale() == "log"
    assert "roughness" in ax.get_xlabel() and "rms" in ax.get_ylabel()
    svg = style.save(fig, tmp_path, "tradeoff", ("svg",))[0].read_text()
    assert 'id="knee-a_vqn2di_tau10_rho300_it5"' in svg
    assert "knee: a_vqn2di_tau10_rho300_it5" in svg
    assert svg.count('id="knee-') == 1


def block_section(shift_km: float, background: float) -> Section:
    """1 km cells over 20 x 10 km, a 1 ohm-m block at 2..4 km depth."""
    x, z = np.arange(21) * 1000.0, np.arange(11) * 1000.0
    values = np.full((10, 20), background)
    j = int(5 + shift_km)
    values[2:4, j:j + 3] = 0.0
    return Section("s", x, z, values, np.full(values.shape, GROUND),
                   [SiteMark("a", 0.0, 0.0), SiteMark("b", 20000.0, 0.0)])


def test_the_gallery_has_one_colour_scale():
    items = [("one", block_section(0, 2.0)), ("two", block_section(8, 3.0))]
    fig = gallery_figure(items, "t")
    fig.canvas.draw()
    meshes = [c for ax in fig.axes[:2] for c in ax.collections if isinstance(c, QuadMesh)]
    assert len(meshes) == 2
    assert meshes[0].norm.vmin == meshes[1].norm.vmin and meshes[0].norm.vmax == meshes[1].norm.vmax
    for mesh, column in zip(meshes, (6, 14)):
        colours = mesh.get_facecolors().reshape(10, 20, 4)
        red, blue = colours[2, column, 0], colours[2, column, 2]
        assert red > 0.5 and blue < 0.3                  # the conductor red in both panels
    # the same value, the same colour in both panels
    assert np.allclose(meshes[0].cmap(meshes[0].norm(2.0)), meshes[1].cmap(meshes[1].norm(2.0)))
    assert [ax.get_title(loc="left") for ax in fig.axes[:2]] == ["one", "two"]
    assert fig.axes[0].get_ylim()[0] > fig.axes[0].get_ylim()[1]            # depth downwards


def test_the_rms_picture_has_a_line_per_run():
    rows = rows_of_an_l_curve()
    fig = iterations_figure(rows, "t")
    lines = [l for l in fig.axes[0].get_lines() if (l.get_gid() or "").startswith("rms-")]
    assert sorted(l.get_gid() for l in lines) == sorted(
        f"rms-{r.run.name}" + ("-knee" if r.knee else "") for r in rows)
    knee = next(l for l in lines if l.get_gid().endswith("-knee"))
    assert math.isclose(knee.get_ydata()[-1], 1.2)
