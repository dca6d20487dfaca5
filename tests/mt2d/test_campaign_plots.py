"""Facts of a campaign's pictures: the knee ringed and named on the
trade-off curve, one colour scale for every section of the gallery (a
conductor red wherever it is), one line per run in the rms picture."""
import io
import math

import numpy as np
import pytest
from matplotlib.collections import QuadMesh
from matplotlib.text import Text

from mt2d.campaign.progress import Progress
from mt2d.campaign.runs import Run
from mt2d.campaign.summary import Row, mark_knees
from mt2d.plots import style
from mt2d.plots.gallery import gallery_figure
from mt2d.plots.iterations import iterations_figure
from mt2d.plots.tradeoff import tradeoff_figure
from mt2d.runs.common import GROUND, History, Section, SiteMark


def rows_of_an_l_curve(points=((100.0, 0.1, 10.0), (30.0, 0.2, 3.0), (10.0, 0.4, 1.2), (3.0, 0.8, 1.1),
                                (1.0, 1.6, 1.05)), before_last: float = 2.0, profile: str = "a",
                       target: float | None = None):
    """Finished vqn2di runs (tau, roughness, final rms) whose rms was
    before_last times the final one at the update before, and their target rms."""
    rows = []
    for tau, rough, rms in points:
        run = Run(f"{profile}_vqn2di_tau{tau:g}_rho300_it5", "vqn2di", profile, 300.0, 5, tau=tau)
        history = History("vqn2di", np.arange(4), np.array([20.0, 5.0, before_last * rms, rms]),
                          np.ones(4, bool), np.ones(4), target_rms=target)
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


@pytest.mark.parametrize("points, before_last, target, note", [
    # converged runs of an L: a knee and nothing to say
    (None, 1.0, None, ""),
    # runs that fell steeply onto their target rms stopped there: not still falling
    (None, 1.5, 10.0, ""),
    # a straight line: no knee, and why, on the picture
    (((100.0, 0.1, 4.0), (10.0, 0.2, 2.0), (1.0, 0.4, 1.0)), 1.0, None,
     "a vqn2di (start 300 ohm-m, 5 it.): no knee: no run lies below the line"),
    # two runs still falling at their last update
    (((100.0, 0.1, 4.0), (10.0, 0.2, 2.0)), 1.5, None,
     "a vqn2di (start 300 ohm-m, 5 it.): no knee: 2 finished runs, a knee needs three; all its 2 runs were still "
     "falling at the last iteration"),
])
def test_a_curve_says_on_the_picture_why_it_has_no_knee(tmp_path, points, before_last, target, note):
    rows = rows_of_an_l_curve(*([points] if points else []), before_last=before_last, target=target)
    assert any(r.knee for r in rows) == (not note.startswith("a vqn2di (start 300 ohm-m, 5 it.): no knee"))
    fig = tradeoff_figure(rows, "t")
    svg = style.save(fig, tmp_path, "tradeoff", ("svg",))[0].read_text()
    assert ('id="curve-notes"' in svg) == bool(note)
    shown = [" ".join(t.get_text().split()) for t in fig.findobj(Text) if t.get_gid() == "curve-notes"]
    assert (shown[0] if shown else "").startswith(note)             # wrapped lines joined


@pytest.mark.parametrize("rms, ticks", [
    ((2.8, 3.0, 3.4, 3.8), {"3"}),                     # less than a decade: round values, no 10^x
    ((0.9, 3.0, 30.0), {"1", "2", "5", "10", "20"}),   # decades: 1, 2, 5
])
def test_rms_axes_are_labelled_with_plain_numbers(rms, ticks):
    rows = rows_of_an_l_curve(tuple((10.0 ** -k, 0.1 * (k + 1), v) for k, v in enumerate(rms)))
    fig = tradeoff_figure(rows, "t")
    fig.canvas.draw()
    low, high = fig.axes[0].get_ylim()
    shown = [t for t in fig.axes[0].get_yticklabels() if t.get_text() and low <= t.get_position()[1] <= high]
    labels = {t.get_text() for t in shown}
    assert ticks <= labels and len(labels) >= 3, labels
    assert all(float(t.get_text()) == pytest.approx(t.get_position()[1]) for t in shown)   # no 10^x


def test_the_campaign_bar_never_counts_more_runs_running_than_are_left():
    out = io.StringIO()
    progress = Progress(4, stream=out)
    for change in ({"running": 2}, {"done": 1}, {"done": 1}, {"running": 2, "done": 1}, {"done": 1},
                   {"running": 1}):
        progress.update(**change)
        done, running = progress.done, progress.running
        assert running <= progress.total - done - progress.failed
    lines = out.getvalue().splitlines()
    assert "4/4 done, 0 running, 0 failed" in lines[-1] and "\r" not in out.getvalue()
    assert len(lines) == len(set(line.split(",")[:3].__str__() for line in lines))   # one line per change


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


def test_the_gallery_scale_reaches_a_small_conductor_and_says_when_it_clips():
    # A 5 ohm-m body of two cells in sections of 300 ohm-m: the 1st
    # percentile of all the cells together lies above it.
    small = block_section(0, np.log10(300.0))
    small.log10_rho[small.log10_rho == 0.0] = np.log10(300.0)
    small.log10_rho[2, 6:8] = np.log10(5.0)
    for other_value, extend in ((2.0, "neither"), (9.0, "min")):    # a span past MAX_SPAN is clipped
        other = block_section(8, other_value)
        other.log10_rho[:] = other_value
        fig = gallery_figure([("one", small), ("two", other)], "t")
        fig.canvas.draw()
        mesh = next(c for c in fig.axes[0].collections if isinstance(c, QuadMesh))
        assert mesh.norm.extend == extend
        if extend == "neither":
            assert mesh.norm.boundaries[0] <= np.log10(5.0) < mesh.norm.boundaries[1]
            ticks = [t.get_text() for t in fig.axes[-1].get_yticklabels()]
            assert ticks[0] == f"{mesh.norm.boundaries[0]:.1f}"      # the lowest value is labelled


@pytest.mark.parametrize("levels, ticks", [
    (np.arange(0.8, 3.41, 0.2), [0.8, 1.0, 2.0, 3.0, 3.4]),
    (np.arange(1.0, 3.01, 0.25), [1.0, 1.25, 1.5, 1.75, 2.0, 2.25, 2.5, 2.75, 3.0]),
    (np.arange(-1.0, 4.01, 0.25), [-1.0, -0.5, 0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0][::2]),
])
def test_colour_bar_ticks_are_round_and_include_the_ends(levels, ticks):
    assert np.allclose(style.bar_ticks(np.round(levels, 6)), ticks)


def test_the_rms_picture_has_a_line_per_run():
    rows = rows_of_an_l_curve()
    fig = iterations_figure(rows, "t")
    lines = [l for l in fig.axes[0].get_lines() if (l.get_gid() or "").startswith("rms-")]
    assert sorted(l.get_gid() for l in lines) == sorted(
        f"rms-{r.run.name}" + ("-knee" if r.knee else "") for r in rows)
    knee = next(l for l in lines if l.get_gid().endswith("-knee"))
    assert math.isclose(knee.get_ydata()[-1], 1.2)
