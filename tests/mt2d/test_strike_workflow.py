"""`mt2d strike` on a folder of synthetic EDI files, its pictures, and the
analysis options of `mt2d prepare` (--strike auto, the strike warning,
--drop-3d, --static-shift median) on synthetic surveys of known strike,
distortion and shifts."""
import json
import math
import subprocess

import numpy as np
import pytest

from distorted import shifted, skewed
from prepared import prepare
from synthetic import Line, geographic_angle, make_sites
from test_prepare_data import check_program_files

from mt2d.analysis.circular import axial_difference
from mt2d.analysis.placement import place
from mt2d.analysis.strike import analyse_survey
from mt2d.cli import main
from mt2d.edi import write_edi
from mt2d.export.command import export_run
from mt2d.plots.datafit import data_fit_pages
from mt2d.runs import open_run
from test_progress import assert_progress

PERIODS = np.logspace(-3, 3, 19)
TE_EARTH = ([100.0, 10.0, 1000.0], [300.0, 3000.0])
TM_EARTH = ([300.0, 1000.0, 5.0], [300.0, 3000.0])
SKEW_BAND = (0.5, 20.0)


def sites_of(strike_grid, ty=0.2, skew=False, line=None):
    line = line or Line()
    sites = make_sites(line, PERIODS, TE_EARTH, TM_EARTH, ty=ty, strike_grid=strike_grid)
    if skew:
        sites = [skewed(s, (s.period > SKEW_BAND[0]) & (s.period < SKEW_BAND[1]), 6.0) for s in sites]
    return sites


def strike_used(out):
    return json.loads((out / "vqn2di" / "survey.json").read_text())["strike"] % 180.0


# Line() runs at grid azimuth 120: the default strike is 30.
@pytest.mark.parametrize("data_strike, ty, options, used, warns", [
    (55.0, 0.2, {}, 30.0, True),                       # default strike 25 deg off the data's
    (55.0, 0.2, {"strike_auto": True}, 55.0, False),
    (55.0, 0.2, {"strike": 50.0}, 50.0, False),
    (145.0, 0.2, {"strike_auto": True}, 145.0, False),   # the tipper picks 145, not 55
    (145.0, 0.0, {"strike_auto": True}, 55.0, False),    # unresolved: the one nearer 30
    (145.0, 0.0, {"strike": 100.0}, 100.0, True),        # 45 deg off either direction
])
def test_strike_auto_and_the_warning(tmp_path, data_strike, ty, options, used, warns):
    outcome = prepare(tmp_path, sites_of(data_strike, ty), periods=6, **options)
    assert abs(axial_difference(strike_used(tmp_path / "out"), used)) < 1.0
    warned = [w for w in outcome.warnings if "differs from the data's" in w]
    assert bool(warned) == warns
    assert any("data: strike" in line and ("resolved by the tipper" in line) == (ty != 0.0)
               for line in outcome.lines)


def test_drop_3d_leaves_out_the_skewed_data(tmp_path):
    sites = sites_of(30.0, skew=True)
    n_band = int(np.sum((PERIODS > SKEW_BAND[0]) & (PERIODS < SKEW_BAND[1])))
    outcome = prepare(tmp_path, sites, out="dropped", period_list=list(PERIODS), drop_3d=True)
    line = next(x for x in outcome.lines if "--drop-3d" in x)
    assert f"{len(sites) * n_band} impedances" in line
    assert all(f"{s.name} {n_band}" in line for s in sites)
    at = next(k for k, x in enumerate(outcome.lines) if x.strip().startswith("TE "))
    assert f"kept {len(sites) * (len(PERIODS) - n_band)} " in outcome.lines[at]
    # the missing data are counted as left out, not as empty in the files
    assert outcome.lines[at + 1].split() == [str(len(sites) * n_band), *"left out as 3D (--drop-3d)".split()]
    assert not any("empty in the file" in x for x in outcome.lines)
    kept = prepare(tmp_path, sites, out="kept", period_list=list(PERIODS))
    assert f"kept {len(sites) * len(PERIODS)} " in next(x for x in kept.lines if x.strip().startswith("TE "))


# The default strike is 30: the data's strike 43 puts the profile 13 deg off
# its perpendicular, 35 only 5.
@pytest.mark.parametrize("data_strike, skew, options, mostly_3d, off", [
    (30.0, True, {}, "warning", None),
    (30.0, True, {"drop_3d": True}, "note", None),
    (43.0, False, {}, None, 13),
    (35.0, False, {}, None, None),
    (43.0, False, {"strike_auto": True}, None, 13),
])
def test_dimensionality_and_the_angle_to_the_strike_in_the_summary(tmp_path, data_strike, skew, options,
                                                                   mostly_3d, off):
    outcome = prepare(tmp_path, sites_of(data_strike, skew=skew), period_list=list(PERIODS), **options)
    shares = next(x for x in outcome.lines if "3D share per decade of the periods used" in x)
    assert ("1..10 s 100 %" in shares) == skew and "0.001..0.01 s 0 %" in shares
    warned = [w for w in outcome.warnings if "more than half 3D" in w]
    noted = [x for x in outcome.lines if "more than half 3D" in x and "--drop-3d)" in x]
    assert bool(warned) == (mostly_3d == "warning") and bool(noted) == (mostly_3d == "note")
    if warned:
        assert "1..10 s (100 %)" in warned[0] and "--drop-3d" in warned[0]
    angle = [w for w in outcome.warnings if "off the perpendicular of the data's strike" in w]
    assert bool(angle) == (off is not None)
    if angle:
        assert f"is {off} deg off" in angle[0]


def test_static_shift_median_recovers_the_factors(tmp_path):
    # Strike perpendicular to the profile (30 deg grid); sites 2 and 5 of 6
    # are shifted, every other site's neighbours are mostly unshifted.
    line = Line()
    sites = sites_of(30.0, line=line)
    truth = {1: (2.5, 0.64), 4: (0.5, 1.0)}
    for j, (f_te, f_tm) in truth.items():
        angle = geographic_angle(line, 30.0, sites[j].lat, sites[j].lon)
        sites[j] = shifted(sites[j], angle, math.sqrt(f_te), math.sqrt(f_tm))
    outcome = prepare(tmp_path, sites, periods=8, static_shift="median")
    rows = {x.split()[0]: x.split() for x in outcome.lines if x.startswith("  SY")}
    for j, s in enumerate(sites):
        f_te, f_tm = truth.get(j, (1.0, 1.0))
        assert float(rows[s.name][2]) == pytest.approx(f_te, rel=0.1)
        assert float(rows[s.name][4]) == pytest.approx(f_tm, rel=0.1)
    # the written data are the unshifted earths' again
    check_program_files(tmp_path / "out", TE_EARTH, TM_EARTH, tol_rho=1e-3, tol_phase_deg=0.01)
    assert (tmp_path / "out" / "static_shift.png").stat().st_size > 0
    assert "SY02" in (tmp_path / "out" / "static_shift.svg").read_text()


def _shifted_line(truth, distances=None):
    """Sites of Line() (strike 30) with the TE and TM apparent resistivities
    of site j multiplied by truth[j]."""
    line = Line() if distances is None else Line(distances=distances)
    sites = sites_of(30.0, line=line)
    for j, (f_te, f_tm) in truth.items():
        angle = geographic_angle(line, 30.0, sites[j].lat, sites[j].lon)
        sites[j] = shifted(sites[j], angle, math.sqrt(f_te), math.sqrt(f_tm))
    return sites


@pytest.mark.parametrize("limit, applied", [(None, False), (7.0, True)])
def test_static_shifts_beyond_the_limit_are_reported_not_applied(tmp_path, limit, applied):
    sites = _shifted_line({2: (6.0, 1.0)})
    options = {} if limit is None else {"static_shift_limit": limit}
    outcome = prepare(tmp_path, sites, periods=8, static_shift="median", **options)
    name = sites[2].name
    warned = [w for w in outcome.warnings if w.startswith(f"static shift of {name} TE estimated 6")]
    assert bool(warned) != applied
    if warned:
        assert "outside 1/3 .. 3: not applied" in warned[0]
    entry = json.loads((tmp_path / "out" / "vqn2di" / "survey.json").read_text())["sites"][2]["static_shift"]
    assert entry["te"]["estimated"] == pytest.approx(6.0, rel=0.05)
    assert entry["te"]["applied"] == (pytest.approx(6.0, rel=0.05) if applied else 1.0)
    assert entry["tm"]["applied"] == pytest.approx(1.0, rel=0.05)


def test_static_shift_takes_thinned_sites_as_neighbours(tmp_path):
    # Eleven sites 1.5 km apart, every other one kept (--thin 6): within a
    # window of 2 km a kept site has only thinned-out neighbours.
    sites = _shifted_line({4: (0.4, 2.0)}, distances=tuple(np.arange(11) * 1500.0))
    outcome = prepare(tmp_path, sites, periods=8, static_shift="median", thin=6, static_window=2000.0)
    rows = {x.split()[0]: x.split() for x in outcome.lines if x.startswith("  SY")}
    assert float(rows[sites[4].name][2]) == pytest.approx(0.4, rel=0.1)
    assert float(rows[sites[4].name][4]) == pytest.approx(2.0, rel=0.1)
    assert any("thinned out, used as neighbours only" in x for x in outcome.lines)


def write_folder(folder, sites):
    folder.mkdir()
    for s in sites:
        write_edi(folder / f"{s.name}.edi", s, file_date="2026-01-01")


def test_strike_command_writes_the_results_and_pictures(tmp_path, capsys):
    edi = tmp_path / "edi"
    write_folder(edi, sites_of(55.0, skew=True))
    out = tmp_path / "strike"
    assert main(["strike", str(edi), "--out", str(out)]) == 0
    result = json.loads((out / "strike.json").read_text())
    assert result["line"]["resolved"] and abs(axial_difference(result["line"]["strike"], 55.0)) < 1.5
    assert 0.0 < result["line"]["share_3d"] < 1.0
    first = result["sites"][0]
    assert len(first["beta"]) == len(PERIODS) and "arrow_north" in first
    for stem in ("site_map", "pt_beta", "pt_phimin", "rose"):
        for fmt in ("png", "svg"):
            assert (out / f"{stem}.{fmt}").stat().st_size > 0
    printed = capsys.readouterr()
    assert "all periods" in printed.out and "3D share" in printed.out
    assert_progress(printed.err, "strike", pictures=4)


@pytest.mark.parametrize("extra, message", [
    (["--out", "INSIDE"], "lies inside the EDI folder"),
    (["--beta-max", "0"], "--beta-max 0"),
    (["--map-periods", "1,x"], "--map-periods"),
    (["--out", "FULL"], "not empty"),
])
def test_strike_command_refusals(tmp_path, capsys, extra, message):
    edi = tmp_path / "edi"
    write_folder(edi, sites_of(55.0)[:3])
    full = tmp_path / "full"
    full.mkdir()
    (full / "keep.txt").write_text("mine")
    extra = [str(edi / "out") if e == "INSIDE" else str(full) if e == "FULL" else e for e in extra]
    before = sorted(p.name for p in edi.iterdir())
    assert main(["strike", str(edi)] + extra) == 1
    assert message in capsys.readouterr().err
    assert sorted(p.name for p in edi.iterdir()) == before
    assert (full / "keep.txt").read_text() == "mine"


def test_pictures_show_the_arrows_and_the_skew():
    # Facts of the pictures: a tipper Ty' = +0.25 has its Parkinson arrow
    # along -y', i.e. at strike + 270 degrees; ellipses with the added skew
    # of +6 deg are red (the top of the diverging scale), the others white.
    from matplotlib.text import Annotation
    from mt2d.plots.pt_section import ellipse_rows, pt_section_figure
    from mt2d.plots.rose import rose_figure
    from mt2d.plots.strike_map import site_map_figure
    sites = sites_of(55.0, ty=0.25, skew=True)
    survey = analyse_survey(sites)
    where = place([s.lat for s in sites], [s.lon for s in sites])
    fig = site_map_figure(survey, where, [0.1], "t")
    fig.canvas.draw()
    ax = fig.axes[0]
    annotations = [a for a in ax.texts if isinstance(a, Annotation)]
    arrows = [a for a in annotations if a.get_gid() not in ("site-name", "reference-arrow")]
    assert len(arrows) == len(sites)
    # every site named; the reference arrow inside the map, clear of its frame
    assert sorted(a.get_text() for a in annotations if a.get_gid() == "site-name") == sorted(s.name for s in sites)
    (reference,) = [a for a in annotations if a.get_gid() == "reference-arrow"]
    (x0, x1), (y0, y1) = ax.get_xlim(), ax.get_ylim()
    for x, y in (reference.xy, reference.xyann):
        assert x0 < x < x1 and y0 + 0.02 * (y1 - y0) < y < y1
    for a in arrows:
        (x1, y1), (x0, y0) = a.xy, a.xyann
        assert abs(axial_difference(math.degrees(math.atan2(x1 - x0, y1 - y0)), 55.0 + 270.0, 360.0)) < 1.0
    # the rose diagrams draw the profile, both ways, in every panel
    fig = rose_figure(survey, "t", where.profile_geographic)
    for ax in fig.axes:
        angles = sorted(math.degrees(line.get_xdata()[0]) % 360.0 for line in ax.get_lines()
                        if line.get_gid() == "profile")
        assert angles == pytest.approx(sorted([where.profile_geographic % 180.0,
                                               where.profile_geographic % 180.0 + 180.0]))
    assert "black: the profile" in fig._suptitle.get_text()
    fig = pt_section_figure(survey, where, "beta", "t")
    fig.canvas.draw()
    colours = fig.axes[0].collections[0].get_facecolors()
    rows = ellipse_rows(survey)
    in_band = np.array([SKEW_BAND[0] < survey.sites[j].period[i] < SKEW_BAND[1] for j, i in rows])
    assert in_band.any() and (~in_band).any()
    red, blue = colours[:, 0], colours[:, 2]
    assert (red[in_band] - blue[in_band] > 0.2).all() and (colours[in_band, 1] < 0.1).all()   # dark red
    assert (np.abs(red[~in_band] - blue[~in_band]) < 0.05).all()


def test_real_surveys_impedance_and_tipper_agree(real_edi):
    # East Tennant: the phase tensors' strike (up to 90 deg) and the
    # tippers' (independent of them) agree over the line; were either
    # turned the wrong way, an oblique strike would come out mirrored in
    # one of them only.
    from mt2d.edi import read_edi_folder
    sites, _ = read_edi_folder(real_edi / "east-tennant")
    line = analyse_survey(sites).line
    assert line.resolved and line.tipper_misfit < 10.0
    assert 30.0 < line.strike < 80.0                 # oblique to the profile (134 deg)
    assert 0.2 < line.share_3d < 0.5


def test_static_shifts_travel_to_the_fit_pages_and_the_exported_files(bin_dir, tmp_path):
    sites = _shifted_line({1: (2.5, 1.0)})
    prepare(tmp_path, sites, periods=6, static_shift="median", maxit=0)
    folder = tmp_path / "out" / "vqn2di"
    r = subprocess.run([str(bin_dir / "vqn2di")], cwd=folder, capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stdout[-1000:]
    run = open_run(folder)
    fig = data_fit_pages(run.responses(), "shift", run.time_factor)[0]
    titles = [ax.get_title() for ax in fig.axes if ax.get_title()]
    shifted_title = next(t for t in titles if t.startswith(sites[1].name))
    assert "static shift TE /2.5" in shifted_title and "TM /1.0" in shifted_title
    written, _ = export_run(folder, tmp_path / "edi_out")
    text = next(p for p in written if p.stem == sites[1].name).read_text()
    info = text.split(">INFO")[1].split(">=DEFINEMEAS")[0]
    assert "Observed data corrected by mt2d prepare's static shift TE /2.5" in info
