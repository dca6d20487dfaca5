"""The ground surface of the prepared meshes: the surface through the
sites' elevations, when it is on, the air of both programs' meshes above
it, and the sites on the ground."""
import json

import numpy as np
import pytest

import synthetic
from prepared import prepare
from mt2d.prepare.topography import MAX_BAND_ROWS, choose, ground_elevation
from mt2d.vqn2di.model import read_model

NAN = float("nan")


@pytest.mark.parametrize("dist, elev, x, want", [
    # linear between sites, flat beyond the ends, sites in any order
    ([0, 1000, 2000], [100, 300, 200], [-500, 0, 500, 1500, 2500], [100, 100, 200, 250, 200]),
    ([2000, 0, 1000], [200, 100, 300], [250, 3000], [150, 200]),
    # a site without elevation is passed over
    ([0, 1000, 2000], [100, NAN, 300], [1000], [200]),
])
def test_ground_runs_through_the_sites(dist, elev, x, want):
    np.testing.assert_allclose(ground_elevation(dist, elev, x), want)


@pytest.mark.parametrize("elev, first_row, flat, on, band, words", [
    ([10, 400, 250], 50.0, False, True, 50.0, "topography from the EDI elevations: relief 390 m"),
    ([10, 400, 250], 50.0, True, False, 0.0, "surface taken flat (--flat)"),
    ([10, 40, 25], 50.0, False, False, 0.0, "within the first row"),
    ([NAN, NAN], 50.0, False, False, 0.0, "no site gives an elevation"),
    ([0, 4000], 50.0, False, True, 4000 / MAX_BAND_ROWS, "more than the first row"),
])
def test_the_surface_is_on_when_the_relief_exceeds_the_first_row(elev, first_row, flat, on, band, words):
    s = choose(elev, first_row, flat)
    assert s.on == on
    assert s.band_row == pytest.approx(band)
    assert words in s.why


def hill_sites(relief=300.0, periods=np.logspace(-3, 2, 6)):
    line = synthetic.Line(distances=tuple(np.arange(0.0, 12001.0, 1500.0)))
    sites = synthetic.make_sites(line, periods, ((100.0,), ()))
    d = np.asarray(line.distances)
    elev = 200.0 + relief * np.exp(-((d - 6000.0) / 2000.0) ** 2)
    for s, e in zip(sites, elev):
        s.elev = float(e)
    return sites, d, elev


def kf2d_code_rows(deck: list[str], nrows: int) -> list[str]:
    """The code records of the deck, one per element row (the first of its
    four records)."""
    return deck[len(deck) - 4 * nrows::4]


@pytest.mark.parametrize("flat", [False, True])
def test_both_meshes_carry_the_ground_with_the_sites_on_it(tmp_path, flat):
    sites, d, elev = hill_sites()
    out = prepare(tmp_path, sites, flat=flat)
    text = "\n".join(out.lines)
    model = read_model(tmp_path / "out" / "vqn2di" / "model.mod")
    deck = (tmp_path / "out" / "kf2d" / "in2dmt").read_text().splitlines()
    head = deck[1].split()
    nodez = int(head[2])
    codes = kf2d_code_rows(deck, nodez - 1)
    assert len(codes) == nodez - 1 == model.nz
    air_vqn2di = np.asarray(model.itop) - 1
    survey = json.loads((tmp_path / "out" / "vqn2di" / "survey.json").read_text())
    if flat:
        assert survey["model_top_elevation"] is None
        assert "surface taken flat (--flat)" in text
        assert np.all(air_vqn2di == 0)
        assert not any("0" in row for row in codes)
        return
    assert "topography from the EDI elevations" in text
    assert survey["model_top_elevation"] == pytest.approx(elev.max())
    band = float(model.dz[0])
    top_of = np.concatenate([[0.0], np.cumsum(model.dz)])
    # vqn2di: the cells above each column's surface row are air (1e6 ohm-m).
    for i in range(model.ny):
        assert np.all(model.rho[:air_vqn2di[i], i] == pytest.approx(1e6))
        assert np.all(model.rho[air_vqn2di[i]:, i] == pytest.approx(100.0))
    # kf2d: code 0 above the ground, the same rows as vqn2di's air in every
    # element column (a site column's two halves alike).
    site_cols = [s["column"] - 1 for s in survey["sites"]]
    element_col = [i for i in range(model.ny) for _ in range(2 if i in site_cols else 1)]
    for k, i in enumerate(element_col):
        column = "".join(row[k] for row in codes)
        assert column == "0" * air_vqn2di[i] + column[air_vqn2di[i]:]
        assert "0" not in column[air_vqn2di[i]:]
    # The ground of each site's column is the band boundary nearest the
    # site's elevation: steps of one band row, no taller than the first row.
    ground = elev.max() - top_of[air_vqn2di[site_cols]]
    assert np.all(np.abs(ground - elev) <= band / 2 + 1e-6)
    # Each site on a level stretch of three columns, away from the corners
    # of the staircase.
    for c in site_cols:
        assert air_vqn2di[c - 1] == air_vqn2di[c] == air_vqn2di[c + 1]
