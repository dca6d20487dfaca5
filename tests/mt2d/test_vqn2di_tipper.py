"""vqn2di's tipper as mt2d reads it: a run folder written by hand
(tipper_runs) as vqn2di writes it with --tipper, read through the run
reader, drawn, exported and compared, against residuals and signs worked
out by hand; the iteration reader on records of five and of seven values;
and campaign workers giving vqn2di the tipper file."""
import math
import subprocess

import numpy as np
import pytest

import tipper_runs as tr
from block_runs import (V_DY, V_PERIODS, V_SITE_COLS, vqn2di_log10_model, write_vqn2di_data, write_vqn2di_model,
                        write_vqn2di_params)
from mt2d.campaign.task import pack, run_program, unpack
from mt2d.compare.command import load
from mt2d.plots.comparison import fit_pages
from mt2d.edi.read import read_edi_folder
from mt2d.export.command import export_run
from mt2d.plots.command import make_pictures
from mt2d.plots.datafit import data_fit_pages
from mt2d.plots.pseudo import present_modes, pseudo_section_figure
from mt2d.runs import open_run
from mt2d.runs.site_rms import site_rms
from mt2d.vqn2di.iterations import read_iteration
from mt2d.vqn2di.tipper import TIPPER_FILE


@pytest.fixture
def tipper_run(tmp_path):
    return tr.write_run(tmp_path / "run")


@pytest.mark.parametrize("with_tipper", [True, False])
def test_iteration_records_of_five_or_seven_values(tmp_path, with_tipper):
    path = tmp_path / "model_000.rit"
    path.write_text("\n".join(tr.iteration_file(with_tipper)) + "\n")
    it = read_iteration(path)
    assert list(it.stalst) == tr.COLUMNS and it.rms == pytest.approx(round(tr.RMS, 2) if with_tipper else 0.0)
    np.testing.assert_allclose(it.periods, tr.PERIODS)
    for values, expected in ((it.te_rho, tr.RHO), (it.tm_rho, tr.RHO), (it.te_phase, tr.PHASE), (it.tm_phase, tr.PHASE)):
        np.testing.assert_allclose(values, expected)
    if not with_tipper:
        assert it.tip_re is None and it.tip_im is None
        return
    for p in range(len(tr.COLUMNS)):          # the missing mark reads as NaN; the rest as written
        calc = tr.expected_computed(p + 1)
        np.testing.assert_allclose(it.tip_re[p] + 1j * it.tip_im[p], calc, atol=1e-6)
    assert np.isnan(it.tip_re[1]).all() and np.isnan(it.tip_im[0, 1])


def test_responses_turn_the_tipper_to_the_runs_convention_and_count_it(tipper_run):
    run = open_run(tipper_run)
    sites = run.responses()
    assert [s.column for s in sites] == tr.COLUMNS
    # exp(-iwt): Im of both the observed and the computed tipper changes sign,
    # and so does its residual; Re keeps its own.
    for (station, t), (res_re, res_im) in tr.RESIDUALS.items():
        s, q = sites[station - 1], tr.PERIODS.index(t)
        obs = tr.TIPPER[station][t][0]
        assert (s.observed["tip_re"][q], s.observed["tip_im"][q]) == pytest.approx((obs.real, -obs.imag))
        assert s.residual("tip_re")[q] == pytest.approx(res_re, abs=1e-3)
        assert s.residual("tip_im")[q] == pytest.approx(-res_im, abs=1e-3)
    # The missing mark and the station without a tipper datum stay out of the misfit.
    assert not sites[0].used["tip_re"][1] and np.isnan(sites[0].observed["tip_re"][1])
    assert not sites[1].has("tip_re") and not sites[1].used["tip_im"].any()
    # rms = sqrt(S1 / ndata) with the tipper's parts counted like rho and phase.
    r = np.concatenate([s.residual(c) for s in sites for c in
                        ("te_rho", "te_phase", "tm_rho", "tm_phase", "tip_re", "tip_im")])
    r = r[np.isfinite(r)]
    assert r.size == tr.NDATA and math.sqrt(np.sum(r * r) / r.size) == pytest.approx(tr.RMS, rel=1e-3)
    assert run.history().rms[-1] == pytest.approx(tr.RMS, rel=1e-3)
    tipper = {e.site: (e.data, e.rms) for e in site_rms(sites) if e.mode == "tipper"}
    assert tipper == {"site 1": (4, pytest.approx(1.0, rel=1e-3)), "site 3": (4, pytest.approx(math.sqrt(2), rel=1e-3))}


@pytest.mark.parametrize("with_tipper, tipper_file_too, shown, inverted", [
    (True, True, True, True),          # an inversion of the tipper
    (False, True, True, False),        # a tipper file the run was not given: observed, not inverted
    (True, False, True, True),         # computed tipper without the data file: computed alone
    (False, False, False, False),      # no tipper at all
])
def test_pictures_show_the_tipper_when_there_is_one(tmp_path, with_tipper, tipper_file_too, shown, inverted):
    run = open_run(tr.write_run(tmp_path / "run", with_tipper, tipper_file_too))
    sites = run.responses()
    assert ("tipper" in present_modes(sites)) == shown
    fig = data_fit_pages(sites, "t", run.time_factor)[0]
    assert [ax.get_ylabel() for ax in fig.axes].count("tipper") == (len(sites) if shown else 0)
    notes = [t.get_gid() for ax in fig.axes for t in ax.texts]
    # A station without a tipper datum says so (station 2, and every station
    # without the data file); one whose data stayed out of the misfit says that.
    expected = {(True, True): ["no-tipper-datum"],
                (False, True): ["tipper-not-inverted", "no-tipper-datum", "tipper-not-inverted"],
                (True, False): ["no-tipper-datum"] * len(sites), (False, False): []}
    assert notes == expected[with_tipper, tipper_file_too]
    if shown:
        title = pseudo_section_figure(sites, "tipper", "t")._suptitle.get_text()
        assert title.endswith("(not inverted)") == (not inverted and tipper_file_too)
    if not with_tipper and tipper_file_too:
        assert not any(e.mode == "tipper" for e in site_rms(sites))
    if with_tipper and not tipper_file_too:
        assert any("tipper.dat is not in the folder" in n for n in run.notes)


def test_plot_command_draws_the_tipper_pseudo_sections_and_rms(tipper_run, tmp_path):
    made = {p.name for p in make_pictures(tipper_run, tmp_path / "plots", formats=("png",))}
    assert {"pseudo_te.png", "pseudo_tm.png", "pseudo_tipper.png", "site_rms.png", "site_rms.csv"} <= made
    rows = (tmp_path / "plots" / "site_rms.csv").read_text().splitlines()
    assert [r.split(",")[1:] for r in rows if ",tipper," in r] == [
        ["site 1", "0.000", "tipper", "4", "1.0000"], ["site 3", "3.000", "tipper", "4", "1.4142"]]


def test_export_and_compare_give_the_tipper_in_kf2ds_sign(tipper_run, tmp_path):
    # Without survey.json the frame angle is 0: the EDI files' TZY is the
    # computed Tzy as the iteration file has it.
    export_run(tipper_run, tmp_path / "edi")
    sites, problems = read_edi_folder(tmp_path / "edi")
    assert not problems
    by_name = {s.name: s for s in sites}
    for station in (1, 3):
        site = by_name[f"site_{station:02d}"]
        calc = tr.expected_computed(station)
        got = dict(zip(np.round(1.0 / site.freq, 6), site.tipper[:, 1]))
        for t, value in zip(tr.PERIODS, calc):
            if np.isfinite(value):
                assert got[t] == pytest.approx(value, abs=1e-4)
    # mt2d compare turns vqn2di's responses to exp(+iwt): the files' sign,
    # drawn in a tipper column of each site's block when a run inverted it.
    plain = tr.write_run(tmp_path / "plain", with_tipper=False, tipper_file_too=False)
    runs = load([tipper_run, plain])
    shown = runs[0].responses
    np.testing.assert_allclose(shown[0].computed["tip_im"], tr.expected_computed(1).imag, atol=1e-6)
    np.testing.assert_allclose(shown[0].observed["tip_im"][0], tr.TIPPER[1][0.1][0].imag)
    for compared, columns in ((runs, 3), (runs[1:], 2)):
        axes = fit_pages(compared)[0].axes
        titles = [ax.get_title() for ax in axes if ax.get_title()]
        assert titles[:columns] == ["site 1 TE", "site 1 TM", "site 1 tipper"][:columns]
    imag = next(ax for ax in fit_pages(runs)[0].axes if ax.get_ylabel() == "imag.")
    observed = next(ln for ln in imag.get_lines() if ln.get_gid() == "observed")
    np.testing.assert_allclose(observed.get_ydata(), [-0.03, 0.08])


@pytest.mark.parametrize("with_file", [True, False])
def test_campaign_workers_give_vqn2di_the_tipper_file_it_was_prepared_with(tmp_path, monkeypatch, with_file):
    # A stand-in vqn2di that records its words shows what a worker runs.
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    (bin_dir / "vqn2di").write_text('#!/bin/sh\necho "$@" > words.txt\n')
    (bin_dir / "vqn2di").chmod(0o755)
    monkeypatch.setenv("MT2D_BIN", str(bin_dir))
    folder = tmp_path / "inputs"
    folder.mkdir()
    (folder / "vqn2di_params").write_text("b\n")
    if with_file:
        (folder / TIPPER_FILE).write_text("\n".join(tr.tipper_file()) + "\n")
    result = run_program("vqn2di", pack(folder))
    assert result["status"] == 0
    unpack(result["output"], tmp_path)
    assert (tmp_path / "words.txt").read_text().split() == (
        ["--threads", "1"] + (["--tipper", TIPPER_FILE] if with_file else []))


def test_a_run_with_the_tipper_counts_it_and_puts_the_conductor_where_it_is(bin_dir, tmp_path):
    # The block model's maxit = 0 run (1 ohm-m block under columns 11..14 in
    # 100 ohm-m) given a tipper file: the readers' residuals of every datum
    # give the rms and the data count the program wrote, and the computed Re
    # Tzy (kf2d's sign, Hz = Tzy Hy, z down, y along the profile) is negative
    # beside the block's left edge and positive beside its right one: the
    # conductor's own field opposes Hz's rise into it, so the real induction
    # arrow points away from it (Wiese), as on kf2d's contact.
    words = subprocess.run([str(bin_dir / "vqn2di"), "--help"], capture_output=True, text=True).stdout
    if "--tipper" not in words:
        pytest.skip("this vqn2di has no --tipper")
    folder = tmp_path / "block"
    folder.mkdir()
    write_vqn2di_model(folder / "block.mod", vqn2di_log10_model(), [1] * len(V_DY))
    flat = [[(t, 100.0, -45.0) for t in V_PERIODS] for _ in V_SITE_COLS]
    write_vqn2di_data(folder / "tm.dat", flat)
    write_vqn2di_data(folder / "te.dat", flat)
    write_vqn2di_params(folder, "block.mod", len(V_DY), len(V_SITE_COLS))
    lines = [str(len(V_SITE_COLS))]
    for k, column in enumerate(V_SITE_COLS):
        lines.append(f"{column} {len(V_PERIODS)}")
        lines += [f"{t:g} " + ("(0.0,-999.9)" if (k, q) == (0, 0) else f"({0.02 * k:g},{-0.01 * q:g})") + " 0.02 0.03"
                  for q, t in enumerate(V_PERIODS)]
    (folder / TIPPER_FILE).write_text("\n".join(lines) + "\n")
    r = subprocess.run([str(bin_dir / "vqn2di"), "--tipper", TIPPER_FILE], cwd=folder, capture_output=True,
                       text=True, timeout=300)
    assert r.returncode == 0, r.stdout + r.stderr
    run = open_run(folder)
    it = run.iteration()
    sites = run.responses()
    res = np.concatenate([s.residual(c) for s in sites for c in
                          ("te_rho", "te_phase", "tm_rho", "tm_phase", "tip_re", "tip_im")])
    res = res[np.isfinite(res)]
    n_tipper = len(V_SITE_COLS) * len(V_PERIODS) - 1          # one missing mark
    assert res.size == 4 * len(V_SITE_COLS) * len(V_PERIODS) + 2 * n_tipper == round(it.chi2_desired)
    assert math.sqrt(np.sum(res ** 2) / res.size) == pytest.approx(it.rms, abs=0.006)
    re_t = np.array([s.computed["tip_re"] for s in sites])    # (site, period)
    left, right = V_SITE_COLS.index(10), V_SITE_COLS.index(16)
    assert (re_t[left, 1:] < 0).all() and (re_t[right, 1:] > 0).all(), re_t
    assert np.isnan(sites[0].observed["tip_re"][0]) and np.isnan(sites[0].computed["tip_re"][0])
