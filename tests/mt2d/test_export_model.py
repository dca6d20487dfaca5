"""`mt2d export-model`: every ground face of a run's model placed in the
survey's UTM frame (a site's column lies under the site's map position,
depths hang from the ground the sites' elevations give), as CSV and as a
legacy VTK file that holds the same cells."""
import math

import numpy as np
import pytest

from block_runs import V_DY, V_DZ, V_SITE_COLS, copy_run, vqn2di_block  # noqa: F401
from mt2d.export.model_cells import georeferenced
from mt2d.geo import Projection
from mt2d.plots.model import section_extent
from mt2d.runs import open_run
from mt2d.runs.common import GROUND, Section
from mt2d.survey import Survey, SurveySite
from test_cli import run_mt2d

EPSG, AZIMUTH, ORIGIN = 32753, 60.0, (600000.0, 6500000.0)
ELEVATIONS = np.linspace(100.0, 400.0, len(V_SITE_COLS))


def survey_of(distances, elevations, program="vqn2di", columns=None) -> Survey:
    proj = Projection(EPSG)
    az = math.radians(AZIMUTH)
    s = Survey(program, AZIMUTH, AZIMUTH - 90.0, EPSG, *ORIGIN, 0.0)
    for k, (d, h) in enumerate(zip(distances, elevations)):
        lat, lon = proj.to_geo(ORIGIN[0] + d * math.sin(az), ORIGIN[1] + d * math.cos(az))
        s.sites.append(SurveySite(f"S{k + 1}", float(d), 0.0, float(lat), float(lon), float(h),
                                  columns[k] if columns else k + 1, k + 1))
    return s


@pytest.fixture(scope="module")
def exported(vqn2di_block, tmp_path_factory):
    folder = copy_run(vqn2di_block, tmp_path_factory.mktemp("export") / "run")
    centres = np.cumsum(V_DY) - 0.5 * np.array(V_DY)
    d = centres[np.array(V_SITE_COLS) - 1] - centres[V_SITE_COLS[0] - 1]
    survey_of(d, ELEVATIONS, columns=V_SITE_COLS).save(folder)
    r = run_mt2d("export-model", str(folder), "--all")
    assert r.returncode == 0, r.stderr
    out = folder / "model_export"
    table = np.genfromtxt(out / "model.csv", delimiter=",", names=True)
    return folder, table, (out / "model.vtk").read_text().splitlines()


def test_the_top_cell_under_each_site_lies_at_the_site(exported):
    folder, table, _ = exported
    survey = Survey.load(folder)
    e, n = Projection(EPSG).to_map([s.lat for s in survey.sites], [s.lon for s in survey.sites])
    for site, es, ns in zip(survey.sites, e, n):
        hit = np.flatnonzero((np.hypot(table["easting_m"] - es, table["northing_m"] - ns) < 1.0)
                             & (table["depth_below_ground_m"] < V_DZ[0]))
        assert len(hit) == 1, site.name
        row = table[hit[0]]
        assert row["depth_below_ground_m"] == pytest.approx(V_DZ[0] / 2)
        assert row["elevation_m"] == pytest.approx(site.elev - V_DZ[0] / 2, abs=0.01)
        assert (row["latitude_deg"], row["longitude_deg"]) == pytest.approx((site.lat, site.lon), abs=1e-6)
        assert row["distance_m"] == pytest.approx(site.distance, abs=1e-6)
        assert (row["width_m"], row["height_m"]) == (V_DY[site.column - 1], V_DZ[0])


def test_the_header_names_every_column_with_its_unit(exported):
    folder, table, _ = exported
    assert table.dtype.names == ("distance_m", "easting_m", "northing_m", "latitude_deg", "longitude_deg",
                                 "elevation_m", "depth_below_ground_m", "width_m", "height_m",
                                 "resistivity_ohm_m", "log10_resistivity_ohm_m")
    np.testing.assert_allclose(np.log10(table["resistivity_ohm_m"]), table["log10_resistivity_ohm_m"], atol=1e-4)
    # the cells tile the mesh: their areas add up to the mesh's
    assert np.sum(table["width_m"] * table["height_m"]) == pytest.approx(sum(V_DY) * sum(V_DZ))
    # neighbouring centres lie half a cell each apart
    order = np.lexsort((table["distance_m"], table["depth_below_ground_m"]))
    top = table[order][: len(V_DY)]
    np.testing.assert_allclose(np.diff(top["distance_m"]), 0.5 * (top["width_m"][1:] + top["width_m"][:-1]))


def test_by_default_the_region_the_pictures_show(exported, tmp_path):
    folder, whole, _ = exported
    for args, depth_km in (([], None), (["--depth", "3"], 3.0)):
        out = tmp_path / f"region{len(args)}"
        r = run_mt2d("export-model", str(folder), "--out", str(out), *args)
        assert r.returncode == 0, r.stderr
        assert "the region the pictures show" in r.stdout and "--all writes the whole mesh" in r.stdout
        region = np.genfromtxt(out / "model.csv", delimiter=",", names=True)
        extent = section_extent(open_run(folder).section(), open_run(folder).responses(), depth_km)
        assert 0 < len(region) < len(whole)
        top = region["depth_below_ground_m"] - region["height_m"] / 2      # a flat mesh: below its top
        assert (top < extent.depth).all()                                    # every cell in view, at least in part
        left = region["distance_m"] - region["width_m"] / 2
        right = region["distance_m"] + region["width_m"] / 2
        assert (right > extent.x0 - 1e-6).all() and (left < extent.x1 + 1e-6).all()
        # and every cell in view is there
        inside = ((whole["depth_below_ground_m"] - whole["height_m"] / 2 < extent.depth) &
                  (whole["distance_m"] + whole["width_m"] / 2 > extent.x0) &
                  (whole["distance_m"] - whole["width_m"] / 2 < extent.x1))
        assert len(region) == np.count_nonzero(inside)


def test_the_vtk_file_holds_the_csv_cells(exported):
    _, table, vtk = exported
    assert vtk[0] == "# vtk DataFile Version 3.0" and f"EPSG:{EPSG}" in vtk[1]
    assert vtk[2:4] == ["ASCII", "DATASET UNSTRUCTURED_GRID"]
    n_cells = len(table)
    assert f"POINTS {4 * n_cells} double" in vtk
    types = vtk.index(f"CELL_TYPES {n_cells}")
    assert set(vtk[types + 1:types + 1 + n_cells]) == {"9"}                # quads
    start = vtk.index("SCALARS log10_resistivity double 1") + 2
    np.testing.assert_allclose(np.array(vtk[start:start + n_cells], float), table["log10_resistivity_ohm_m"],
                               atol=1e-4)
    assert {0.0, 2.0} <= set(np.round(table["log10_resistivity_ohm_m"], 2))      # the block and its host


def test_a_flat_mesh_hangs_from_the_ground_between_the_sites():
    x, z = np.array([0.0, 1000.0, 2000.0]), np.array([0.0, 100.0])
    values = np.full((1, 2, 4), 2.0)
    section = Section("t", x, z, values, np.full(values.shape, GROUND))
    cells = georeferenced(section, survey_of([0.0, 2000.0], [100.0, 300.0], "kf2d"), None)
    assert len(cells.corners) == 8 and all(len(c) == 3 for c in cells.corners)        # sub-triangles
    # Each centroid's elevation: the ground there (100 m rising to 300 m over 2 km) minus its depth.
    ground = 100.0 + 0.1 * (np.hypot(cells.easting - ORIGIN[0], cells.northing - ORIGIN[1]))
    np.testing.assert_allclose(cells.elevation, ground - cells.depth, atol=1e-6)


def test_all_is_the_whole_mesh_only(exported, tmp_path):
    folder, _, _ = exported
    r = run_mt2d("export-model", str(folder), "--all", "--depth", "3", "--out", str(tmp_path / "x"))
    assert r.returncode == 1 and "--all takes the whole mesh" in r.stderr
    assert not (tmp_path / "x").exists()


def test_without_survey_json_it_says_so(vqn2di_block, tmp_path):
    r = run_mt2d("export-model", str(vqn2di_block), "--out", str(tmp_path / "x"))
    assert r.returncode == 1 and "survey.json" in r.stderr
    assert not (tmp_path / "x").exists()
