"""The ground surface of the prepared meshes: the surface through the
sites' elevations, when it is on, the air of both programs' meshes above
it, and the sites on the ground."""
import json
import subprocess

import numpy as np
import pytest

import synthetic
from prepared import prepare
from mt2d.kf2d.deck import read_deck
from mt2d.prepare.mesh import build_mesh
from mt2d.prepare.topography import MAX_BAND_ROWS, choose, ground_elevation, off_the_first_step, shape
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
    # band rows half the first row
    ([10, 400, 250], 50.0, False, True, 25.0, "topography from the EDI elevations: relief 390 m"),
    ([10, 400, 250], 50.0, True, False, 0.0, "surface taken flat (--flat)"),
    ([10, 40, 25], 50.0, False, False, 0.0, "within the first row"),
    ([NAN, NAN], 50.0, False, False, 0.0, "no site gives an elevation"),
    # beyond MAX_BAND_ROWS rows of half the first row: rows of the first row, or thicker
    ([0, 1500], 50.0, False, True, 50.0, "more than half the first row"),
    ([0, 4000], 50.0, False, True, 4000 / MAX_BAND_ROWS, "more than half the first row"),
])
def test_the_surface_is_on_when_the_relief_exceeds_the_first_row(elev, first_row, flat, on, band, words):
    s = choose(elev, first_row, flat)
    assert s.on == on
    assert s.band_row == pytest.approx(band)
    assert words in s.why


@pytest.mark.parametrize("level, sites, want", [
    # one row above the first column's ground (5 air rows): down or up, whichever is nearer
    ([5.0, 5.0, 4.2, 4.0, 3.6, 3.0], [2, 4], [5, 5, 5, 4, 3, 3]),
    # exactly halfway between the two goes down; other columns and levels stay
    ([5.0, 4.0, 4.0, 2.0], [2, 3], [5, 4, 5, 2]),
    # the first column one row below the highest ground: nothing above, down
    ([1.0, 0.3, 0.0], [2], [1, 0, 1]),
])
def test_no_site_one_row_above_the_ground_of_the_first_column(level, sites, want):
    level = np.array(level)
    air = np.rint(level).astype(int)
    assert list(off_the_first_step(air, level, sites)) == want


def test_the_relief_rows_lie_above_the_lowest_ground():
    """The depth of the relief rows (where kf2d's media reach down from) is
    that of the lowest ground, the first row's division below it apart."""
    d = np.arange(0.0, 12001.0, 1500.0)
    elev = 200.0 + 300.0 * np.exp(-((d - 6000.0) / 2000.0) ** 2)
    flat = build_mesh(d, np.logspace(-3, 2, 6), 100.0, 100.0)
    shaped = shape(flat, d, elev, lambda depth: np.full_like(depth, 100.0), flat=False)
    tops = np.concatenate([[0.0], np.cumsum(shaped.mesh.dz)])
    lowest = int(shaped.mesh.air_rows.max())
    assert shaped.band_depth == pytest.approx(tops[lowest])
    assert tops[lowest] == pytest.approx(elev.max() - elev.min(), abs=shaped.surface.band_row / 2)
    # Below it the flat mesh, its first row in rows of the band's thickness.
    np.testing.assert_allclose(shaped.mesh.dz[lowest:lowest + 2], flat.dz[0] / 2)
    np.testing.assert_allclose(shaped.mesh.dz[lowest + 2:], flat.dz[1:])


def hill_sites(relief=300.0, periods=np.logspace(-3, 2, 6)):
    line = synthetic.Line(distances=tuple(np.arange(0.0, 12001.0, 1500.0)))
    sites = synthetic.make_sites(line, periods, ((100.0,), ()))
    d = np.asarray(line.distances)
    elev = 200.0 + relief * np.exp(-((d - 6000.0) / 2000.0) ** 2)
    for s, e in zip(sites, elev):
        s.elev = float(e)
    return sites, d, elev


@pytest.mark.parametrize("flat", [False, True])
def test_both_meshes_carry_the_ground_with_the_sites_on_it(tmp_path, flat):
    sites, d, elev = hill_sites()
    out = prepare(tmp_path, sites, flat=flat)
    text = "\n".join(out.lines)
    model = read_model(tmp_path / "out" / "vqn2di" / "model.mod")
    deck = read_deck(tmp_path / "out" / "kf2d" / "in2dmt")
    assert deck.codes.shape[0] == model.nz
    air_vqn2di = np.asarray(model.itop) - 1
    survey = json.loads((tmp_path / "out" / "vqn2di" / "survey.json").read_text())
    # kf2d's element columns lie within vqn2di's columns (a site column
    # halved at its site, the receiver's node).
    edges = np.concatenate([[0.0], np.cumsum(model.dy)])
    nodes = np.concatenate([[0.0], np.cumsum(deck.dy)])
    assert all(np.isclose(nodes, e, rtol=1e-6, atol=1e-3).any() for e in edges)
    element_col = np.searchsorted(edges, 0.5 * (nodes[1:] + nodes[:-1])) - 1
    site_cols = [s["column"] - 1 for s in survey["sites"]]
    centres = 0.5 * (edges[:-1] + edges[1:])
    np.testing.assert_allclose(nodes[np.asarray(deck.irc) - 1], centres[site_cols], rtol=1e-6)
    air_codes = deck.codes == 0
    if flat:
        assert survey["model_top_elevation"] is None
        assert "surface taken flat (--flat)" in text
        assert np.all(air_vqn2di == 0)
        assert not air_codes.any()
        assert len(deck.dy) == model.ny + len(site_cols)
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
    # element column.
    for k, i in enumerate(element_col):
        assert np.all(air_codes[:air_vqn2di[i], k]) and not air_codes[air_vqn2di[i]:, k].any()
    # Beside every step of the ground kf2d's element on the higher side is
    # no wider than a band row (a corner its elements must resolve).
    for i in range(model.ny - 1):
        if air_vqn2di[i] != air_vqn2di[i + 1]:
            node = int(np.argmin(np.abs(nodes - edges[i + 1])))
            higher = node - 1 if air_vqn2di[i] < air_vqn2di[i + 1] else node
            assert deck.dy[higher] <= band * (1 + 1e-6), (i, deck.dy[higher], band)
    # vqn2di weighs the rows above and below a site alike: equal there.
    for c in site_cols:
        if air_vqn2di[c] > 0:
            assert model.dz[air_vqn2di[c] - 1] == pytest.approx(model.dz[air_vqn2di[c]], rel=1e-6)
    # The ground of each site's column is the band boundary nearest the
    # site's elevation: steps of one band row, no taller than the first row.
    ground = elev.max() - top_of[air_vqn2di[site_cols]]
    assert np.all(np.abs(ground - elev) <= band / 2 + 1e-6)
    # Each site on a level stretch of three columns, away from the corners
    # of the staircase, and not one row above the ground of the first
    # column (kf2d's reference layering).
    for c in site_cols:
        assert air_vqn2di[c - 1] == air_vqn2di[c] == air_vqn2di[c + 1]
        assert air_vqn2di[c] != air_vqn2di[0] - 1


def test_kf2d_inverts_only_media_of_the_ground_over_the_hill(bin_dir, tmp_path):
    # Over topography no medium is air only: kf2d counts as many media for
    # the inversion as the summary says are inverted, and its final report
    # prints every medium's resistivity (an air medium's 1e18 would not fit).
    sites, _, _ = hill_sites()
    outcome = prepare(tmp_path, sites, maxit=1)
    line = next(x for x in outcome.lines if x.startswith("kf2d media:"))
    inverted = int(line.split("(")[1].split(" inverted")[0])
    folder = tmp_path / "out" / "kf2d"
    r = subprocess.run([str(bin_dir / "kf2d"), str(folder), "log"], capture_output=True, text=True, timeout=300)
    assert r.returncode == 0, r.stdout[-2000:]
    listing = (folder / "ot2dmt").read_text()
    assert f"NUMBER OF MEDIA FOR INVERSION ={inverted:6d}" in listing
    assert "*****" not in listing
