"""Map projection and the straight profile: known UTM zones, and lines of
known azimuth laid out in map coordinates (converted to lat/lon by pyproj)
come back with their azimuth, distances and offsets."""
import numpy as np
import pytest
from pyproj import Proj

from mt2d.errors import Mt2dError
from mt2d.geo import Projection, utm_epsg
from mt2d.profile import fit_profile, offset_warnings
from synthetic import Line


@pytest.mark.parametrize("lat, lon, epsg", [
    (-19.34, 136.13, 32753),     # East Tennant
    (38.60, -118.20, 32611),     # Gabbs Valley
    (0.0, 0.0, 32631),
    (-0.1, 179.9, 32760),
    (51.5, -0.1, 32630),
])
def test_utm_zone_of_a_position(lat, lon, epsg):
    assert utm_epsg(lat, lon) == epsg


def test_zone_from_the_mean_position_and_round_trip():
    lat, lon = np.array([-19.0, -19.7]), np.array([135.8, 136.5])
    proj = Projection.for_sites(lat, lon)
    assert proj.epsg == 32753
    e, n = proj.to_map(lat, lon)
    back = proj.to_geo(e, n)
    np.testing.assert_allclose(back, (lat, lon), atol=1e-9)


def test_true_north_in_grid_terms_is_minus_the_meridian_convergence():
    proj = Projection(32753)
    for lat, lon in ((-19.35, 136.15), (-19.35, 133.0), (-10.0, 135.0)):
        conv = Proj("EPSG:32753").get_factors(lon, lat).meridian_convergence
        assert proj.true_north_azimuth(lat, lon) == pytest.approx(-conv, abs=1e-4)


LINES = [  # azimuth, offsets (m to the left)
    (120.0, None),
    (10.0, (0, 150, -200, 50, 0, -100)),
    (170.0, (30, -30, 30, -30, 30, -30)),
    (90.0, (0, 400, 0, 0, 0, 0)),
]


@pytest.mark.parametrize("azimuth, offsets", LINES)
def test_fitted_line_recovers_azimuth_distances_and_offsets(azimuth, offsets):
    line = Line(azimuth=azimuth, offsets=offsets)
    e, n, lat, lon = line.positions()
    proj = Projection.for_sites(lat, lon)
    pe, pn = proj.to_map(lat, lon)
    np.testing.assert_allclose((pe, pn), (e, n), atol=1e-6)
    prof = fit_profile(pe, pn)
    d, o = prof.place(pe, pn)
    want_o = np.zeros(6) if offsets is None else np.asarray(offsets, float)
    if offsets is None or not np.any(want_o):
        assert prof.azimuth == pytest.approx(azimuth, abs=1e-6)
        np.testing.assert_allclose(d, line.distances, atol=1e-3)
        np.testing.assert_allclose(o, want_o, atol=1e-3)
    else:
        # Offsets that do not average out turn the best line a little; the
        # sites stay in order, on the left/right side they were put.
        assert prof.azimuth == pytest.approx(azimuth, abs=2.0)
        assert np.all(np.diff(d) > 0) and d.min() == pytest.approx(0.0, abs=1e-6)
        big = np.abs(want_o) >= 100
        assert np.all(np.sign(o[big]) == np.sign(want_o[big]))
    # The same sites in another order give the same line.
    perm = np.array([3, 0, 5, 1, 4, 2])
    again = fit_profile(pe[perm], pn[perm])
    assert again.azimuth == pytest.approx(prof.azimuth, abs=1e-9)
    assert np.allclose(again.place(pe, pn)[0], d, atol=1e-6)


def test_given_azimuth_and_origin():
    line = Line(azimuth=120.0)
    e, n, _, _ = line.positions()
    # The reverse direction: distances count from the other end.
    prof = fit_profile(e, n, azimuth=300.0)
    d, _ = prof.place(e, n)
    np.testing.assert_allclose(d, 15000.0 - np.asarray(line.distances), atol=1e-6)
    # A given origin is distance 0 and lies on the line.
    prof = fit_profile(e, n, origin=(e[2], n[2]))
    d, o = prof.place(e, n)
    np.testing.assert_allclose(d, np.asarray(line.distances) - 6000.0, atol=1e-6)
    np.testing.assert_allclose(o, 0.0, atol=1e-6)


@pytest.mark.parametrize("azimuth", [-1.0, 360.0, float("nan")])
def test_azimuth_out_of_range_is_refused(azimuth):
    e, n, _, _ = Line().positions()
    with pytest.raises(Mt2dError, match="azimuth"):
        fit_profile(e, n, azimuth=azimuth)


def test_offset_warnings_name_the_site_and_side():
    w = offset_warnings(["A", "B", "C"], [100.0, -2500.0, 3000.0], 2000.0)
    assert len(w) == 2
    assert w[0].startswith("site B lies 2500 m right") and w[1].startswith("site C lies 3000 m left")
