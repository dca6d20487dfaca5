"""The rms per site and mode, the data prepare interpolated (recorded in
survey.json, found again by the run readers, drawn open), and the tipper
panels of a run that did not invert the tipper."""
import json

import numpy as np
import pytest

from block_runs import kf2d_block  # noqa: F401
from mt2d.plots.datafit import data_fit_pages
from mt2d.runs import open_run
from mt2d.runs.common import COMPONENTS, SiteResponses, empty_components
from mt2d.runs.interpolation import mark_interpolated
from mt2d.runs.site_rms import site_rms, write_site_rms
from prepared import prepare
from synthetic import Line, make_sites

PERIODS = np.logspace(-2, 3, 16)
LAYERED = ([100.0, 10.0, 1000.0], [1000.0, 4000.0])


def site(name, x, residuals: dict, used=None):
    """A site of three periods whose normalised residuals are as given
    (observed / computed = 10 ** (residual * error) for rho)."""
    n = 3
    obs, err, calc, use = (empty_components(n), empty_components(n), empty_components(n),
                           empty_components(n, bool))
    for comp, r in residuals.items():
        err[comp][:] = 0.1
        calc[comp][:] = 100.0 if comp.endswith("rho") else 45.0
        obs[comp] = calc[comp] * 10 ** (np.array(r) * 0.1) if comp.endswith("rho") else calc[comp] + np.array(r) * 0.1
        use[comp] = np.ones(n, bool) if used is None else np.array(used)
    return SiteResponses(name, 1, 1, x, np.array([0.1, 1.0, 10.0]), obs, err, calc, use)


@pytest.mark.parametrize("residuals, used, expected", [
    ({"te_rho": [1, -1, 3], "te_phase": [0, 0, 0]}, None, {"te": (6, np.sqrt(11 / 6))}),
    ({"tm_rho": [2, 2, 9], "tm_phase": [2, 2, 9]}, [True, True, False], {"tm": (4, 2.0)}),
    ({"te_rho": [1, 1, 1], "te_phase": [1, 1, 1], "tip_re": [3, 3, 3], "tip_im": [3, 3, 3]}, None,
     {"te": (6, 1.0), "tipper": (6, 3.0)}),
])
def test_rms_per_site_and_mode(tmp_path, residuals, used, expected):
    rows = site_rms([site("B", 2000.0, residuals, used), site("A", -1e-9, residuals, used)])
    assert [r.site for r in rows][:len(expected)] == ["A"] * len(expected)        # profile order
    got = {r.mode: (r.data, r.rms) for r in rows if r.site == "A"}
    assert got.keys() == expected.keys()
    for mode, (n, rms) in expected.items():
        assert got[mode][0] == n and got[mode][1] == pytest.approx(rms)
    # The table: the first site at distance 0.000 km (not -0.000), its rms as above.
    table = write_site_rms(tmp_path / "site_rms.csv", {"run": rows}).read_text().splitlines()
    first = [line.split(",") for line in table[1:] if ",A," in line]
    assert [(d, m, int(n), float(r)) for _, _, d, m, n, r in first] == [
        ("0.000", mode, n, pytest.approx(rms, abs=5e-5)) for mode, (n, rms) in expected.items()]


def test_prepare_records_the_interpolated_data_and_the_readers_mark_them(tmp_path):
    between = float(np.sqrt(PERIODS[3] * PERIODS[4]))
    prepare(tmp_path, make_sites(Line(), PERIODS, LAYERED, ty=0.1 + 0.05j),
            period_list=[PERIODS[1], between, PERIODS[8]])
    folder = tmp_path / "out" / "vqn2di"
    survey = json.loads((folder / "survey.json").read_text())
    for s in survey["sites"]:
        assert s["interpolated"] == {"te": [1], "tm": [1], "tipper": [1]}
    name = survey["sites"][0]["name"]
    responses = [site(name, 0.0, {c: [0, 0, 0] for c in COMPONENTS}), site("elsewhere", 1.0, {})]
    responses[0].period = np.array([PERIODS[1], between, PERIODS[8]])
    mark_interpolated(folder, responses)
    for comp in COMPONENTS:
        np.testing.assert_array_equal(responses[0].interpolated[comp], [False, True, False])
    assert responses[1].interpolated == {}
    fig = data_fit_pages(responses[:1], "test", "exp(+iwt)")[0]
    opened = [line for ax in fig.axes for line in ax.lines
              if line.get_gid() == "interpolated" and line.get_marker() in ("o", "s", "^")]    # not the caps
    assert len(opened) == 6                                # every component of the one site
    for line in opened:
        np.testing.assert_allclose(line.get_xdata(), [between])
        assert line.get_markerfacecolor() == "white"


def test_a_tipper_that_was_not_inverted_says_so(kf2d_block):
    responses = open_run(kf2d_block).responses()
    inverted = [s for s in responses if s.used["tip_re"].any()]
    for s in responses:            # the same run with the tipper left out of the misfit
        s.used["tip_re"][:] = False
        s.used["tip_im"][:] = False
    fig = data_fit_pages(responses, "test", "exp(+iwt)")[0]
    notes = [t for ax in fig.axes for t in ax.texts if t.get_gid() == "tipper-not-inverted"]
    assert inverted and len(notes) == min(6, len(responses))
    assert not [t for ax in data_fit_pages(open_run(kf2d_block).responses(), "t", "exp(+iwt)")[0].axes
                for t in ax.texts if t.get_gid() == "tipper-not-inverted"]


def test_a_site_without_data_of_a_mode_says_no_data_instead_of_a_blank_bar():
    from mt2d.plots.site_rms import site_rms_figure
    with_tipper = site("A", 0.0, {"te_rho": [1, 1, 1], "te_phase": [1, 1, 1], "tip_re": [2, 2, 2],
                                  "tip_im": [2, 2, 2]})
    without = site("B", 1000.0, {"te_rho": [1, 1, 1], "te_phase": [1, 1, 1]})
    fig = site_rms_figure({"run": site_rms([with_tipper, without])}, "t")
    tipper_ax = next(ax for ax in fig.axes if ax.get_ylabel() == "tipper rms")
    notes = [t for t in tipper_ax.texts if t.get_gid() == "no-data-tipper-0"]
    assert [t.get_text() for t in notes] == ["no data"]
    assert notes[0].get_position()[0] == pytest.approx(1.0)          # at the second site, B
    te_ax = next(ax for ax in fig.axes if ax.get_ylabel() == "TE rms")
    assert not [t for t in te_ax.texts if (t.get_gid() or "").startswith("no-data")]
