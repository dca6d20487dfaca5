"""The phase tensor, the tipper and the strike statistics against truths
known independently: hand-derived tensors, synthetic 2D sites of a known
strike under real galvanic distortion, and kf2d's responses over a
contact (induction arrows)."""
import math

import numpy as np
import pytest

from distorted import distorted, random_distortions, skewed
from synthetic import Line, geographic_angle, make_sites

from mt2d.analysis import phase_tensor, swift_bahr
from mt2d.analysis.circular import axial_difference, axial_mean, resolve
from mt2d.analysis.strike import analyse_survey
from mt2d.analysis.tipper import parkinson_arrows, tipper_strike

PERIODS = np.logspace(-3, 3, 25)
# Two layered earths whose phases differ at every period: the phase tensor
# has a clear major axis everywhere.
TE_EARTH = ([100.0, 10.0, 1000.0], [300.0, 3000.0])
TM_EARTH = ([300.0, 1000.0, 5.0], [300.0, 3000.0])


def turned(principal, angle_deg):
    """diag(principal) in axes turned angle_deg clockwise from north, in the north-east frame."""
    a = math.radians(angle_deg)
    r = np.array([[math.cos(a), math.sin(a)], [-math.sin(a), math.cos(a)]])
    return r.T @ np.diag(principal) @ r


T10 = math.tan(math.radians(10.0))


@pytest.mark.parametrize("phi, beta, azimuth, phi_max, phi_min", [
    # [[1, t], [-t, 1]] = sqrt(1 + t^2) R(10 deg): a pure skew of beta = +5 deg, a circle
    (np.array([[1.0, T10], [-T10, 1.0]]), 5.0, None, math.degrees(math.atan(math.hypot(1, T10))),
     math.degrees(math.atan(math.hypot(1, T10)))),
    (np.array([[1.0, -T10], [T10, 1.0]]), -5.0, None, None, None),
    # tan phase 2 along 30 deg, 1 across: the major axis at 30
    (turned([2.0, 1.0], 30.0), 0.0, 30.0, math.degrees(math.atan(2.0)), 45.0),
    # tan phase 1 along 30 deg, 3 across: the major axis lies across, at 120
    (turned([1.0, 3.0], 30.0), 0.0, 120.0, math.degrees(math.atan(3.0)), 45.0),
    (turned([3.0, 1.0], 160.0), 0.0, 160.0, math.degrees(math.atan(3.0)), 45.0),
])
def test_phase_tensor_of_hand_built_tensors(phi, beta, azimuth, phi_max, phi_min):
    # Z = X + iY with a real part that is not the identity: Phi = X^-1 Y.
    x = np.array([[0.3, 1.2], [-0.9, 0.4]])
    pt = phase_tensor.analyse((x + 1j * (x @ phi))[None])
    assert pt.beta[0] == pytest.approx(beta, abs=1e-9)
    if azimuth is not None:
        assert pt.azimuth[0] == pytest.approx(azimuth, abs=1e-9)
    if phi_max is not None:
        assert pt.phi_max[0] == pytest.approx(phi_max, abs=1e-9)
    if phi_min is not None:
        assert pt.phi_min[0] == pytest.approx(phi_min, abs=1e-9)
    np.testing.assert_allclose(phase_tensor.from_parameters(math.tan(math.radians(pt.phi_max[0])),
                                                            math.tan(math.radians(pt.phi_min[0])),
                                                            pt.alpha[0], pt.beta[0]), phi, atol=1e-12)


@pytest.mark.parametrize("angles, period, mean", [
    ([175.0, 5.0], 180.0, 0.0),          # across the wrap, not 90
    ([88.0, 2.0], 90.0, 0.0),            # impedance strikes: 88 and 2 agree
    ([40.0, 50.0, 45.0], 180.0, 45.0),
])
def test_axial_means(angles, period, mean):
    m = axial_mean(angles, period)
    assert abs(axial_difference(m.mean, mean, period)) < 1e-9
    assert m.count == len(angles)


@pytest.mark.parametrize("strike90, reference, expected", [(30.0, 115.0, 120.0), (30.0, 20.0, 30.0),
                                                           (80.0, 175.0, 170.0), (5.0, 170.0, 5.0)])
def test_the_tipper_picks_one_of_the_two_directions(strike90, reference, expected):
    assert resolve(strike90, reference) == pytest.approx(expected)


def survey(strike_grid, ty, skew_band=None, line=None):
    """Synthetic 2D sites of the grid strike, each under its own real
    distortion; with a skew of 6 deg at the periods in skew_band."""
    line = line or Line()
    sites = make_sites(line, PERIODS, TE_EARTH, TM_EARTH, ty=ty, strike_grid=strike_grid)
    sites = [distorted(s, c) for s, c in zip(sites, random_distortions(len(sites)))]
    if skew_band is not None:
        sites = [skewed(s, (s.period > skew_band[0]) & (s.period < skew_band[1]), 6.0) for s in sites]
    truth = [geographic_angle(line, strike_grid, s.lat, s.lon) % 180.0 for s in sites]
    return sites, truth


@pytest.mark.parametrize("strike_grid", [20.0, 65.0, 110.0, 160.0])
@pytest.mark.parametrize("ty", [0.0, 0.25 - 0.1j, -0.2 + 0.05j])
def test_strike_comes_back_through_distortion(strike_grid, ty):
    sites, truth = survey(strike_grid, ty)
    result = analyse_survey(sites)
    for s, true in zip(result.sites, truth):
        assert np.abs(s.pt.beta).max() < 1e-6
        used = s.usable(3.0)
        assert used.sum() >= len(PERIODS) - 2
        assert np.abs(axial_difference(s.pt.strike90[used], true, 90.0)).max() < 1.0
    for site in sites:   # Bahr's skew, like beta, ignores a real distortion of 2D data
        assert np.abs(swift_bahr.bahr_skew(site.z)).max() < 1e-6
    line = result.line
    if ty == 0.0:
        assert not line.resolved
        assert min(abs(axial_difference(a, truth[0])) for a in (line.strike, line.alternative)) < 1.0
    else:
        assert line.resolved
        assert abs(axial_difference(line.strike, truth[0])) < 1.0
    for group in result.by_decade:
        assert group.n_3d == 0


def test_skew_marks_three_dimensional_data_only_where_it_is():
    band = (0.5, 20.0)
    sites, _ = survey(45.0, 0.2, skew_band=band)
    result = analyse_survey(sites, beta_max=3.0)
    for s in result.sites:
        inside = (s.period > band[0]) & (s.period < band[1])
        np.testing.assert_array_equal(s.three_d(3.0), inside)
        np.testing.assert_allclose(s.pt.beta[inside], 6.0, atol=1e-6)   # the sign of the added skew
    assert result.line.n_3d == sum(int(s.three_d(3.0).sum()) for s in result.sites)
    assert analyse_survey(sites, beta_max=7.0).line.n_3d == 0


@pytest.mark.parametrize("strike, t_across", [(30.0, 0.3), (30.0, -0.3), (150.0, 0.2 + 0.2j)])
def test_tipper_strike_and_arrows_of_a_rotated_tipper(strike, t_across):
    # Hz = t Hy' with y' = strike + 90: T = t (cos(strike + 90), sin(strike + 90)) in (north, east).
    a = math.radians(strike + 90.0)
    t = np.array([[t_across * math.cos(a), t_across * math.sin(a)]])
    s, _ = tipper_strike(t)
    assert abs(axial_difference(s[0], strike)) < 1e-9
    arrow = parkinson_arrows(t)
    # Parkinson: minus the real part, so the arrow points along -Re(t) y'.
    expected = (strike + 90.0) % 360.0 if np.real(t_across) < 0 else (strike + 270.0) % 360.0
    assert arrow.azimuth[0] == pytest.approx(expected)


def test_parkinson_arrows_point_towards_the_conductor(bin_dir, tmp_path):
    # kf2d over a contact, 1000 ohm-m west of 43 km and 10 ohm-m east of it,
    # strike north: the real arrows in the Parkinson convention point east,
    # towards the conductor, and the tipper gives the strike north without
    # ambiguity.
    from test_export import contact_sites
    result = analyse_survey(contact_sites(bin_dir, tmp_path))
    strong = 0
    for s in result.sites:
        arrows = parkinson_arrows(s.tipper)
        big = arrows.length > 0.1
        strong += int(big.sum())
        np.testing.assert_allclose(arrows.azimuth[big], 90.0, atol=1e-3)
        assert np.abs(s.pt.beta[np.isfinite(s.pt.beta)]).max() < 0.01
    assert strong > 0
    assert result.line.resolved
    assert abs(axial_difference(result.line.strike, 0.0)) < 0.5


@pytest.mark.parametrize("strike_grid", [25.0, 70.0])
def test_swift_strike_of_undistorted_2d_data(strike_grid):
    sites, truth = survey(strike_grid, 0.0)
    plain = make_sites(Line(), PERIODS, TE_EARTH, TM_EARTH, strike_grid=strike_grid)
    for site, true in zip(plain, truth):
        assert np.abs(axial_difference(swift_bahr.swift_strike(site.z), true, 90.0)).max() < 1e-6
        assert np.abs(swift_bahr.swift_skew(site.z)).max() < 1e-9


def test_east_tennant_files_own_derived_angles(real_edi):
    # The East Tennant files carry their writer's derived angles, which the
    # reader skips: INDANGR.EXP (the real arrow, atan2(TYR, TXR) + 180: the
    # Parkinson convention), ZSTRIKE (Swift's strike) and TSTRIKE (the
    # tipper's strike).  Ours agree with them at every frequency.
    from mt2d.edi import read_edi
    from mt2d.edi.text import block_values, split_sections
    checked = 0
    for path in sorted((real_edi / "east-tennant").glob("*.edi")):
        blocks = {s.name: s for s in split_sections(path, path.read_text(errors="replace")).items}
        if "INDANGR.EXP" not in blocks:
            continue       # ET111 was written without the derived blocks
        checked += 1
        theirs = {name: block_values(path, blocks[name], 1e32) for name in ("INDANGR.EXP", "ZSTRIKE", "TSTRIKE")}
        site = read_edi(path)
        arrows = parkinson_arrows(site.tipper)
        ok = np.isfinite(theirs["INDANGR.EXP"]) & (arrows.length > 0.01)
        assert np.abs(axial_difference(arrows.azimuth[ok], theirs["INDANGR.EXP"][ok], 360.0)).max() < 0.01
        ok = np.isfinite(theirs["ZSTRIKE"])
        swift = swift_bahr.swift_strike(site.z)
        assert np.abs(axial_difference(swift[ok], theirs["ZSTRIKE"][ok], 90.0)).max() < 0.1
        ours, _ = tipper_strike(site.tipper)
        ok = np.isfinite(theirs["TSTRIKE"]) & np.isfinite(ours)
        assert np.abs(axial_difference(ours[ok], theirs["TSTRIKE"][ok], 180.0)).max() < 0.1
    assert checked == 28
