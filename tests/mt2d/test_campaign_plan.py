"""Campaign plans, their runs, the roughness measure, the knee and the
campaign folder's refusals."""
import json

import numpy as np
import pytest

from mt2d.campaign.plan import PlanError, parse_plan, read_plan
from mt2d.campaign.roughness import roughness
from mt2d.campaign.runs import campaign_runs
from mt2d.campaign.store import Store
from mt2d.campaign.summary import knee_index, knee_of
from mt2d.errors import Mt2dError
from mt2d.runs.common import GROUND, Section, SiteMark

GOOD = {"edi": "edi", "profiles": [{"name": "a", "sites": ["S1", "S2"]}]}


@pytest.fixture
def plan_dir(tmp_path):
    (tmp_path / "edi").mkdir()
    return tmp_path


def with_(**changes):
    doc = json.loads(json.dumps(GOOD))
    for key, value in changes.items():
        table, _, name = key.rpartition(".")
        target = doc if not table else doc.setdefault(table, {})
        if table == "profiles":
            target = doc["profiles"][0]
        target[name] = value
    return doc


@pytest.mark.parametrize("doc, named", [
    (with_(edi="nowhere"), "edi = 'nowhere'"),
    (with_(programs=["vqn2di", "mare2d"]), "programs = ['vqn2di', 'mare2d']"),
    (with_(colour="red"), "colour = 'red'"),
    (with_(**{"prepare.periods": "eight"}), "prepare.periods = 'eight': wrong kind of value (wanted: a whole number)"),
    (with_(**{"prepare.strike": "north"}), "prepare.strike = 'north': an angle in degrees or \"auto\""),
    (with_(**{"prepare.strike": [1.0]}), "wanted: a number or \"auto\""),
    (with_(**{"prepare.floor": -5.0}), "--floor -5"),
    (with_(**{"prepare.thin": "four"}), "prepare.thin = 'four'"),
    (with_(**{"prepare.tipper": 1}), "prepare.tipper = 1"),
    (with_(**{"prepare.period_list": [0.1, "x"]}), "prepare.period_list = [0.1, 'x']"),
    (with_(**{"prepare.tau": 3.0}), "prepare.tau = 3.0"),
    (with_(**{"prepare.sites": ["S1"]}), "prepare.sites"),
    (with_(**{"prepare.stripes": 3}), "prepare.stripes = 3"),
    (with_(**{"sweep.tau": []}), "sweep.tau = []"),
    (with_(**{"sweep.tau": [1.0, -2.0]}), "sweep.tau = [1.0, -2.0]"),
    (with_(**{"sweep.tau": [1.0, 1.0]}), "repeated"),
    (with_(**{"sweep.iterations": [2.5]}), "sweep.iterations = [2.5]"),
    (with_(**{"sweep.iterations": [120]}), "sweep.iterations = [120]"),
    (with_(**{"sweep.start_rho": [0.0]}), "sweep.start_rho = [0.0]"),
    (with_(**{"sweep.smoothness": [1]}), "sweep.smoothness = [1]"),
    (with_(**{"profiles.sites": ["S1"]}), "profiles[0].sites = ['S1']"),
    (with_(**{"profiles.azimuth": 10.0}), "profiles[0].sites"),
    (with_(**{"profiles.name": "a b"}), "profiles[0].name = 'a b'"),
    ({"edi": "edi", "profiles": [{"name": "b", "azimuth": 400.0, "corridor": 5.0}]},
     "profiles[0].azimuth = 400.0"),
    ({"edi": "edi", "profiles": [{"name": "b", "azimuth": 40.0}]}, "profiles[0].corridor"),
    ({"edi": "edi", "profiles": [{"azimuth": 40.0, "corridor": 1.0, "origin": [1.0]}]},
     "profiles[0].origin = [1.0]"),
    ({"edi": "edi", "profiles": [{"name": "x", "sites": ["A", "B"]}, {"name": "x", "sites": ["C", "D"]}]},
     "profile names must differ"),
    ({"edi": "edi"}, "profiles = None"),
])
def test_bad_plans_are_refused_naming_key_and_value(plan_dir, doc, named):
    with pytest.raises(PlanError) as refused:
        parse_plan(plan_dir / "plan.toml", doc)
    assert named in str(refused.value) and "plan.toml" in str(refused.value)


@pytest.mark.parametrize("given, options", [
    ({"period_list": [0.01, 1], "thin": 4, "tipper": True, "floor": 3},
     {"period_list": [0.01, 1], "thin": 4, "tipper": True, "floor": 3}),
    ({"strike": "auto", "drop_3d": True}, {"strike_auto": True, "drop_3d": True}),      # as --strike auto
    ({"strike": " AUTO "}, {"strike_auto": True}),
    ({"strike": 145.0}, {"strike": 145.0}),
    ({"static_shift": "invert", "shift_penalty": 20.0, "tau_auto": True},    # vqn2di's own options
     {"static_shift": "invert", "shift_penalty": 20.0, "tau_auto": True}),
])
def test_prepare_options_pass_through(plan_dir, given, options):
    plan = parse_plan(plan_dir / "p.toml", with_(**{f"prepare.{k}": v for k, v in given.items()}))
    assert plan.prepare == options


def test_a_plan_file_that_is_not_toml_is_refused(plan_dir):
    (plan_dir / "p.toml").write_text("edi = [\n")
    with pytest.raises(PlanError, match="p.toml: not a TOML file"):
        read_plan(plan_dir / "p.toml")


def test_every_combination_is_a_named_run(plan_dir):
    plan = parse_plan(plan_dir / "p.toml", with_(**{
        "sweep.tau": [1.0, 30.0], "sweep.kf2d_damping": [0.05, 0.4], "sweep.start_rho": [100.0, 300.0],
        "sweep.iterations": [5]}) | {"profiles": [{"name": "a", "sites": ["S1", "S2"]},
                                                  {"name": "b", "azimuth": 60.0, "corridor": 500.0}]})
    runs = campaign_runs(plan)
    # 2 profiles x 2 starts x (2 tau for vqn2di + 2 damping for kf2d)
    assert len(runs) == 16 and len({r.name for r in runs}) == 16
    names = {r.name for r in runs}
    assert {"a_vqn2di_tau30_rho100_it5", "b_kf2d_fmrq0.4_rho300_it5"} <= names
    assert all((r.tau is None) == (r.program == "kf2d") for r in runs)
    assert all((r.kf2d_damping is None) == (r.program == "vqn2di") for r in runs)


def test_plans_differ_in_fingerprint_only_when_their_runs_differ(plan_dir):
    a = parse_plan(plan_dir / "p.toml", with_(**{"sweep.tau": [1.0, 3.0]}))
    b = parse_plan(plan_dir / "q.toml", with_(**{"sweep.tau": [1.0, 3.0]}))
    c = parse_plan(plan_dir / "p.toml", with_(**{"sweep.tau": [1.0, 4.0]}))
    assert a.fingerprint() == b.fingerprint() != c.fingerprint()


def cells(values, triangles=False) -> Section:
    """A section of 1 km square cells (nz, nx), sites at the top corners."""
    nz, nx = values.shape[:2]
    x, z = np.arange(nx + 1) * 1000.0, np.arange(nz + 1) * 1000.0
    material = np.full(values.shape, GROUND)
    sites = [SiteMark("a", 0.0, 0.0), SiteMark("b", nx * 1000.0, 0.0)]
    return Section("t", x, z, values, material, sites)


def test_roughness_of_a_uniform_gradient_is_its_slope_for_both_kinds_of_section():
    # log10 rho rises by 0.25 decade per 1 km row.  The grid (121 x 61 points
    # over 20 km x 10 km) steps down by 1/6 km; of its 60 steps per column 9
    # cross a row edge (the point at 10 km stays in the last row), each by
    # 0.25 decade: 9 * 121 steps of 1.5 decades/km among 60 * 121 down and
    # 120 * 61 across, the rest zero.
    nz, nx = 10, 20
    values = np.repeat((0.25 * (np.arange(nz) + 0.5))[:, None], nx, axis=1)
    rect = roughness(cells(values))
    tri = roughness(cells(np.repeat(values[..., None], 4, axis=2), triangles=True))
    assert rect == pytest.approx(tri, rel=1e-12)
    n_down, n_across = 60 * 121, 120 * 61
    expected = np.sqrt(9 * 121 * (0.25 / (1 / 6)) ** 2 / (n_down + n_across))
    assert rect == pytest.approx(expected, rel=1e-9)


def test_roughness_sees_the_triangles_of_an_element():
    # One element whose top triangle is a decade more conductive than the rest
    # is rougher than the same element uniform.
    flat = np.zeros((10, 20, 4))
    bumpy = flat.copy()
    bumpy[3, 5, 0] = -1.0
    assert roughness(cells(flat, True)) == 0.0
    assert roughness(cells(bumpy, True)) > 0.0


@pytest.mark.parametrize("rough, rms, knee", [
    ([0.1, 0.2, 0.4, 0.8, 1.6], [10.0, 3.0, 1.2, 1.1, 1.05], 2),     # an L: the corner
    ([1.6, 0.8, 0.4, 0.2, 0.1], [1.05, 1.1, 1.2, 3.0, 10.0], 2),     # the same from the other end
    ([0.1, 0.15, 0.2, 0.4, 0.8, 1.6], [10.0, 6.0, 1.3, 1.2, 1.1, 1.05], 2),
    ([0.1, 0.2, 0.4, 0.8, 1.6], [10.0, 3.0, 11.0, 12.0, 13.0], 1),   # a curve turning back up
    ([0.1, 0.2], [3.0, 1.0], None),                                   # too few points
    ([0.1, 0.2, 0.4], [4.0, 2.0, 1.0], None),                         # a straight line in log-log
])
def test_knee_of_the_trade_off_curve(rough, rms, knee):
    assert knee_index(np.array(rough), np.array(rms)) == knee


@pytest.mark.parametrize("rough, rms, why", [
    ([0.1, 0.2], [3.0, 1.0], "no knee: 2 finished runs, a knee needs three"),
    ([0.1], [3.0], "no knee: 1 finished run, a knee needs three"),
    ([0.1, 0.2, 0.4], [4.0, 2.0, 1.0], "no knee: no run lies below the line from the smoothest run to the roughest"),
    ([0.2, 0.2, 0.2], [4.0, 2.0, 1.0], "no knee: the runs do not differ in roughness"),
    ([0.1, 0.2, 0.4], [2.0, 2.0, 2.0], "no knee: the runs do not differ in misfit"),
    ([0.1, 0.2, 0.1], [2.0, 1.0, 2.0], "no knee: the smoothest and the roughest run lie at the same point"),
    ([0.1, 0.2, 0.4, 0.8, 1.6], [10.0, 3.0, 1.2, 1.1, 1.05], ""),
])
def test_a_curve_without_a_knee_says_why(rough, rms, why):
    index, reason = knee_of(np.array(rough), np.array(rms))
    assert (index is None) == bool(why) and reason.startswith(why)


def test_the_campaign_folder_is_refused_where_it_would_harm(plan_dir):
    plan = parse_plan(plan_dir / "p.toml", GOOD)
    (plan_dir / "p.toml").write_text("x")
    runs = campaign_runs(plan)
    with pytest.raises(Mt2dError, match="lies in the EDI folder"):
        Store(plan_dir / "edi" / "out", plan).open(runs)
    with pytest.raises(Mt2dError, match="is not a folder"):
        Store(plan_dir / "p.toml", plan).open(runs)
    (plan_dir / "busy").mkdir()
    (plan_dir / "busy" / "notes.txt").write_text("mine")
    with pytest.raises(Mt2dError, match="holds no campaign"):
        Store(plan_dir / "busy", plan).open(runs)
    Store(plan_dir / "c", plan).open(runs)
    Store(plan_dir / "c", plan).open(runs)              # the same plan again: resumed
    other = parse_plan(plan_dir / "p.toml", with_(**{"sweep.tau": [7.0]}))
    with pytest.raises(Mt2dError, match="another plan"):
        Store(plan_dir / "c", other).open(campaign_runs(other))
    assert (plan_dir / "busy" / "notes.txt").read_text() == "mine"
