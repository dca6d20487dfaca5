"""Readers of a vqn2di run folder against what vqn2di itself wrote."""
import shutil

import numpy as np
import pytest

from block_runs import (V_DY, V_DZ, V_PERIODS, V_SITE_COLS, make_vqn2di_block_run, vqn2di_block,  # noqa: F401
                        vqn2di_log10_model, vqn2di_topo, vqn2di_topography, write_vqn2di_model)
from mt2d.errors import FileProblem, Mt2dError
from mt2d.runs import AIR, GROUND, SEA, open_run
from mt2d.vqn2di.model import read_model
from mt2d.survey import Survey, SurveySite


def test_both_forms_of_the_model_file_read_alike(tmp_path):
    log10 = vqn2di_log10_model()
    itop = [1] * len(V_DY)
    itop[3] = 2
    write_vqn2di_model(tmp_path / "values.mod", log10, itop)
    write_vqn2di_model(tmp_path / "blocks.mod", log10, itop, blocks=True)
    a, b = read_model(tmp_path / "values.mod"), read_model(tmp_path / "blocks.mod")
    assert (a.iflag, b.iflag) == (1, 0)
    np.testing.assert_allclose(a.rho, 10.0 ** log10, rtol=1e-9)
    np.testing.assert_allclose(b.rho, a.rho, rtol=1e-9)
    assert list(a.itop) == itop == list(b.itop)


def test_iteration_file_holds_the_model_and_its_rms(vqn2di_block):
    run = open_run(vqn2di_block)
    assert run.iterations == [0]
    it = run.iteration()
    np.testing.assert_allclose(it.log10_rho, vqn2di_log10_model(), atol=0.005)
    sites = run.responses()
    assert [s.column for s in sites] == V_SITE_COLS
    # The rms the program printed, from the readers' residuals: both modes,
    # apparent resistivity and phase of every datum.
    r = np.concatenate([s.residual(c) for s in sites for c in ("te_rho", "te_phase", "tm_rho", "tm_phase")])
    ndata = 2 * 2 * len(V_SITE_COLS) * len(V_PERIODS)
    assert np.sqrt(np.nansum(r ** 2) / ndata) == pytest.approx(it.rms, rel=2e-3)
    assert run.history().rms[-1] == pytest.approx(it.rms, rel=1e-3)


def test_true_model_data_are_fitted_to_the_rounding(bin_dir, vqn2di_block, tmp_path):
    # Data made of the block's own responses, inverted with maxit = 0 over the
    # same model: the iteration file's responses are the data.
    first = open_run(vqn2di_block).responses()
    data = tuple([[(t, s.computed[f"{m}_rho"][q], s.computed[f"{m}_phase"][q]) for q, t in enumerate(s.period)]
                  for s in first] for m in ("tm", "te"))
    run = open_run(make_vqn2di_block_run(bin_dir, tmp_path / "true", data=data))
    for site in run.responses():
        for m in ("tm", "te"):
            assert site.used[f"{m}_rho"].all() and site.used[f"{m}_phase"].all()
            np.testing.assert_allclose(site.computed[f"{m}_rho"], site.observed[f"{m}_rho"], rtol=1e-3)
            np.testing.assert_allclose(site.computed[f"{m}_phase"], site.observed[f"{m}_phase"], atol=0.01)
            assert np.nanmax(np.abs(site.residual(f"{m}_rho"))) < 0.05
    assert run.iteration().rms < 0.05
    assert open_run(vqn2di_block).iteration().rms > 1.0


def test_sites_without_survey_are_numbered_from_the_first_site(vqn2di_block):
    run = open_run(vqn2di_block)
    marks = run.section().sites
    assert [m.name for m in marks] == [f"site {p}" for p in range(1, len(V_SITE_COLS) + 1)]
    np.testing.assert_allclose([m.x for m in marks], 2000.0 * np.arange(len(V_SITE_COLS)))


def test_survey_json_names_and_places_the_sites(vqn2di_block, tmp_path):
    folder = tmp_path / "run"
    shutil.copytree(vqn2di_block, folder)
    left = 5000.0
    centres = np.cumsum(V_DY) - 0.5 * np.array(V_DY)
    sites = [SurveySite(f"S{c:02d}", left + centres[c - 1], 0.0, 0.0, 0.0, 0.0, c, n + 1)
             for n, c in enumerate(V_SITE_COLS)]
    Survey("vqn2di", 90.0, 0.0, 32633, 0.0, 0.0, left, V_PERIODS, sites).save(folder)
    section = open_run(folder).section()
    assert [m.name for m in section.sites] == [s.name for s in sites]
    np.testing.assert_allclose([m.x for m in section.sites], [s.distance for s in sites])
    assert section.x_edges[0] == pytest.approx(left)


def test_a_cut_iteration_file_is_refused_with_its_line(vqn2di_block, tmp_path):
    folder = tmp_path / "cut"
    shutil.copytree(vqn2di_block, folder)
    rit = folder / "block_000.rit"
    lines = rit.read_text().splitlines()
    rit.write_text("\n".join(lines[:40]) + "\n")
    with pytest.raises(FileProblem) as info:
        open_run(folder)
    assert "block_000.rit" in str(info.value) and info.value.line == 41


def test_a_folder_without_iteration_files_is_not_a_finished_run(vqn2di_block, tmp_path):
    folder = tmp_path / "unfinished"
    shutil.copytree(vqn2di_block, folder)
    (folder / "block_000.rit").unlink()
    with pytest.raises(Mt2dError, match="not a finished vqn2di run"):
        open_run(folder)


def test_cells_above_the_surface_row_are_air_or_sea(vqn2di_topo):
    run = open_run(vqn2di_topo)
    section = run.section()
    _, itop = vqn2di_topography()
    expected = np.full(section.material.shape, GROUND)
    expected[0:2, 0:8] = AIR            # 1.0e6 ohm-m above the surface
    expected[0:2, 18:24] = SEA          # 0.3 ohm-m above the surface
    np.testing.assert_array_equal(section.material, expected)
    assert np.isnan(section.log10_rho[expected != GROUND]).all()
    surface = np.concatenate(([0.0], np.cumsum(V_DZ)))
    for mark, column in zip(section.sites, V_SITE_COLS):
        assert mark.z == surface[itop[column - 1] - 1]
