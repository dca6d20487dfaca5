"""Readers of a kf2d run folder against what kf2d itself wrote."""
import shutil
from pathlib import Path

import numpy as np
import pytest

from block_runs import (K_BLOCK_COLS, K_BLOCK_ROWS, K_DY, K_NREF, K_RECEIVERS, K_SEA_COLS,  # noqa: F401
                        K_TRIANGLE, kf2d_block, run_program, write_kf2d_control, write_kf2d_data,
                        write_kf2d_deck)
from conftest import REPO
from mt2d.errors import FileProblem, Mt2dError
from mt2d.runs import AIR, GROUND, SEA, open_run
from mt2d.kf2d.control import Control
from mt2d.kf2d.data import read_datinmt
from mt2d.kf2d.deck import read_deck
from mt2d.runs.rmslog import read_rms_log


def test_deck_geometry_codes_and_receiver_depths(tmp_path):
    write_kf2d_deck(tmp_path)
    deck = read_deck(tmp_path / "in2dmt")
    y = deck.y
    assert y[K_NREF - 1] == 0.0 and np.all(np.diff(y) > 0)
    assert y[-1] - y[0] == pytest.approx(1000.0 * sum(K_DY))
    rho = deck.resistivity()
    for r in K_BLOCK_ROWS:
        for j in K_BLOCK_COLS:
            np.testing.assert_allclose(rho[r - 1, j - 1], 1.0)
    k, j = K_TRIANGLE
    assert list(rho[k - 1, j - 1]) == [1.0, 100.0, 100.0, 100.0]     # top sub-triangle only
    assert np.isnan(rho[0, 0]).all()                                   # air beside the hill
    np.testing.assert_allclose(rho[1, K_SEA_COLS[0] - 1], 0.3, rtol=1e-5)
    # Receivers stand on the ground: on the hill (no air row) or one row down.
    ktop = deck.ktop()
    assert [ktop[c - 1] for c in K_RECEIVERS] == [1, 0, 0, 1, 1, 1]


def test_data_file_stations_frequencies_and_the_tm_phase_rule(tmp_path):
    # Five blocks of ten frequencies; stations 2 and 4, frequencies 3..10.
    lines = ["5"]
    for isd in range(1, 6):
        lines += [f"ST{isd}", str(isd), "10"]
        for f in range(1, 11):
            lines += [f"0 0 {100 * isd + f} 0.02 {f * 0.1:g}", f"{200 + f} 0.03 0 0", f"0 0 {40 + f} 1.5",
                      f"{-135 - f} 2.5 0 0", f"0 0 0 {f / 10:g} {-f / 10:g} 0.05"]
    text = "\n".join(lines) + "\n"
    cut = text[:text.index("ST5")] + "ST5\nthe fifth block is never read\n"
    (tmp_path / "datinmt").write_text(cut)
    control = Control(tmp_path / "i2mtpr", 2, 1, 0, 0, 1.0, 0.01, 0.05, 3, [1] * 6, [1.0] * 6, 3, 10, [2, 4])
    st = read_datinmt(tmp_path / "datinmt", control)
    assert [s.number for s in st] == [2, 4] and [s.name for s in st] == ["ST2", "ST4"]
    np.testing.assert_allclose(st[0].period, 0.1 * np.arange(3, 11))
    np.testing.assert_allclose(st[1].values["te_rho"], 400 + np.arange(3, 11))
    np.testing.assert_allclose(st[0].values["tm_phase"], 45.0 - np.arange(3, 11))   # -135 - f + 180
    np.testing.assert_allclose(st[0].errors["tm_rho"], 0.03)
    np.testing.assert_allclose(st[0].values["tip_im"], -0.1 * np.arange(3, 11))


def test_snapshot_media_tables_and_pt2dmt_agree(kf2d_block):
    run = open_run(kf2d_block)
    assert run.iterations == [0]
    snap = run.snapshot()
    # Starting media: the area-weighted mean of the deck in each, the block's own 1 ohm-m.
    np.testing.assert_allclose(snap.rows[1].rho, [100.0, 1.0, 100.0], rtol=1e-5)
    sites = run.responses()
    assert [s.column for s in sites] == K_RECEIVERS
    assert [s.name for s in sites] == [f"BLK{i:02d}" for i in range(1, 7)]
    for ks, site in enumerate(sites):
        # The snapshot's observed TM phase is datinmt's plus 180 degrees.
        table = snap.tables["tm_phase"]
        sel = table.station == ks + 1
        np.testing.assert_allclose(table.observed[sel], site.observed["tm_phase"], atol=0.005)
        np.testing.assert_allclose(site.observed["tm_phase"], 45.0 - ks)
        # The computed responses of the snapshot tables are pt2dmt's (the same model).
        for comp in ("te_rho", "tm_rho", "te_phase", "tm_phase", "tip_re", "tip_im"):
            final = run.final.values[comp][ks]
            tol = {"te_rho": 0.002 * np.abs(final), "tm_rho": 0.002 * np.abs(final)}.get(comp, 0.006)
            np.testing.assert_array_less(np.abs(site.computed[comp] - final), tol + 1e-9)
    np.testing.assert_allclose(run.final.y, run.deck.y[np.array(K_RECEIVERS) - 1])


def test_snapshot_section_puts_media_on_their_sub_triangles(kf2d_block):
    s = open_run(kf2d_block).section()
    assert s.triangles and s.log10_rho.shape == (12, len(K_DY), 4)
    for r in K_BLOCK_ROWS:
        for j in K_BLOCK_COLS:
            np.testing.assert_allclose(s.log10_rho[r - 1, j - 1], 0.0, atol=1e-5)
    k, j = K_TRIANGLE
    np.testing.assert_allclose(s.log10_rho[k - 1, j - 1], [0.0, 2.0, 2.0, 2.0], atol=1e-5)
    assert (s.material[0, 0] == AIR).all() and (s.material[1, K_SEA_COLS[0] - 1] == SEA).all()
    assert np.isnan(s.log10_rho[s.material != GROUND]).all()
    assert len(s.outlines) == 5                 # the five media of the three parameter rows


def test_generated_rows_are_read_from_i2prts(bin_dir, tmp_path):
    folder = tmp_path / "generated"
    shutil.copytree(REPO / "examples" / "kf2d_generated_rows", folder)
    run_program(bin_dir, "kf2d", folder)
    run = open_run(folder)
    rows = run.control.rows
    snap = run.snapshot()
    assert [r.nerp for r in rows] == [r.nerp for r in snap.rows]
    assert [r.icol for r in rows] == [r.icol for r in snap.rows]
    assert len(run.section().outlines) == snap.nmedt


KF2D_LOG = """\
 ITER =  1 (FileID=  0) , RMSERR =  0.5000E+01, OBJFUN =  0.1000E+04, FMRQ = 0.050, NEDWN = 1
 ITER =  2 (FileID=  1) , RMSERR =  0.5100E+01, OBJFUN =  0.1050E+04, FMRQ = 0.050, NEDWN = 0
 ITER =  3 (FileID=  2) , RMSERR =  0.4000E+01, OBJFUN =  0.8000E+03, FMRQ = 0.100, NEDWN = 1
"""


def test_rms_log_marks_rejected_trials_and_their_snapshots_are_not_taken(kf2d_block, tmp_path):
    folder = tmp_path / "rejected"
    shutil.copytree(kf2d_block, folder)
    (folder / "zhb_ITER_rms.log").write_text(KF2D_LOG)
    shutil.copy(folder / "KFITER000.RIT", folder / "KFITER001.RIT")   # left by an earlier run
    shutil.copy(folder / "KFITER000.RIT", folder / "KFITER002.RIT")
    h = read_rms_log(folder / "zhb_ITER_rms.log")
    assert h.program == "kf2d"
    assert list(h.accepted) == [True, False, True] and list(h.file_id) == [0, 1, 2]
    np.testing.assert_allclose(h.marquardt, [0.05, 0.05, 0.1])
    assert open_run(folder).iterations == [0, 2]


@pytest.mark.parametrize("line", [
    " ITER =  1, RMSERR = garbage",
    " ITER =  1 (FileID=  0) , RMSERR =  0.5000E+01, OBJFUN =  0.1000E+04, FMRQ = 0.050",
])
def test_a_bad_log_line_is_refused_with_its_number(tmp_path, line):
    path = tmp_path / "zhb_ITER_rms.log"
    path.write_text(KF2D_LOG + line + "\n")
    with pytest.raises(FileProblem) as info:
        read_rms_log(path)
    assert info.value.line == 4


def test_forward_field_tables_are_the_inversion_s_first_responses(bin_dir, kf2d_block, tmp_path):
    # The media of the block inversion start from exactly the deck's model, so
    # the forward run's listing and the inversion's pt2dmt hold the same numbers.
    write_kf2d_deck(tmp_path, nexec=1)
    run_program(bin_dir, "kf2d", tmp_path)
    forward = open_run(tmp_path)
    assert forward.forward and forward.iterations == [0] and forward.history() is None
    final = open_run(kf2d_block).final
    for ks, site in enumerate(forward.responses()):
        assert not np.isfinite(site.observed["te_rho"]).any()
        np.testing.assert_allclose(site.period, 1.0 / final.freq, rtol=1e-4)
        for comp in ("te_rho", "tm_rho"):
            np.testing.assert_allclose(site.computed[comp], final.values[comp][ks], rtol=6e-4)
        for comp in ("te_phase", "tm_phase"):
            np.testing.assert_allclose(site.computed[comp], final.values[comp][ks], atol=0.006)
        for comp in ("tip_re", "tip_im"):
            np.testing.assert_allclose(site.computed[comp], final.values[comp][ks], atol=6e-5)
    s = forward.section()
    np.testing.assert_allclose(s.log10_rho[K_BLOCK_ROWS[0] - 1, K_BLOCK_COLS[0] - 1], 0.0)


def test_an_inversion_of_one_model_gives_its_field_tables(bin_dir, kf2d_block, tmp_path):
    # MAXIT = 1 evaluates the starting model only: no snapshot, the listing's
    # field tables are its responses, beside the data of datinmt.
    write_kf2d_deck(tmp_path)
    write_kf2d_control(tmp_path)
    control = (tmp_path / "i2mtpr").read_text().split("\n")
    (tmp_path / "i2mtpr").write_text("\n".join(["1 3 0 0"] + control[1:]))
    write_kf2d_data(tmp_path)
    run_program(bin_dir, "kf2d", tmp_path)
    assert not list(tmp_path.glob("KFITER*.RIT"))
    run, block = open_run(tmp_path), open_run(kf2d_block)
    assert run.start_only and run.iterations == [0] and len(run.history().rms) == 1
    assert run.section().title.startswith("kf2d starting model in2dmt (MAXIT = 1), rms ")
    for site, same in zip(run.responses(), block.responses(0)):
        np.testing.assert_allclose(site.observed["te_rho"], same.observed["te_rho"])
        assert site.used["tm_phase"].all()
        for comp in ("te_rho", "tm_rho"):
            np.testing.assert_allclose(site.computed[comp], same.computed[comp], rtol=6e-4)
        for comp in ("te_phase", "tm_phase", "tip_re", "tip_im"):
            np.testing.assert_allclose(site.computed[comp], same.computed[comp], atol=0.006)


def test_a_mode_kf2d_did_not_solve_has_no_computed_values(bin_dir, tmp_path):
    write_kf2d_deck(tmp_path, idx=2)                 # TE only: pt2dmt lists zeros for TM
    write_kf2d_control(tmp_path, niop="1 1 0 0 1 1")
    write_kf2d_data(tmp_path)
    run_program(bin_dir, "kf2d", tmp_path)
    run = open_run(tmp_path)
    assert (run.final.values["tm_rho"] == 0).all()
    for site in run.responses():
        assert np.isnan(site.computed["tm_rho"]).all() and np.isnan(site.computed["tm_phase"]).all()
        assert np.isfinite(site.computed["te_rho"]).all() and np.isfinite(site.computed["tip_re"]).all()
        assert not site.used["tm_rho"].any() and site.used["te_rho"].all()


@pytest.mark.parametrize("nexec, message", [(0, "input printout only"), (1, "no field tables")])
def test_a_deck_without_computed_responses_is_refused(tmp_path, nexec, message):
    write_kf2d_deck(tmp_path, nexec=nexec)
    with pytest.raises(Mt2dError, match=message):
        open_run(tmp_path)


def test_a_code_beyond_the_table_is_refused(tmp_path):
    write_kf2d_deck(tmp_path)
    deck = tmp_path / "in2dmt"
    lines = deck.read_text().splitlines()
    lines[-1] = "7" + lines[-1][1:]
    deck.write_text("\n".join(lines) + "\n")
    with pytest.raises(FileProblem, match="code"):
        read_deck(Path(deck))


def test_placeholders_of_missing_data_are_no_data(kf2d_block, tmp_path):
    # mt2d prepare writes a missing datum as a placeholder with an error of 99999.
    folder = tmp_path / "run"
    shutil.copytree(kf2d_block, folder)
    lines = (folder / "datinmt").read_text().splitlines()
    lines[4] = "0. 0. 38.9 99999 0.1"                 # station 1, first frequency, TE rho
    (folder / "datinmt").write_text("\n".join(lines) + "\n")
    site = open_run(folder).responses()[0]
    assert np.isnan(site.observed["te_rho"][0]) and not site.used["te_rho"][0]
    assert np.isfinite(site.observed["te_rho"][1:]).all() and site.used["te_rho"][1:].all()
