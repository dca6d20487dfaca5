"""Rotation into the profile frame, apparent resistivity, phase and their
errors, checked against tensors built independently (synthetic.frame_tensor
turns a strike-frame tensor into the file frame) and hand-derived values."""
import numpy as np
import pytest

import layered1d
from mt2d import impedance as imp
from mt2d.site import Site
from synthetic import frame_tensor

PERIODS = np.array([0.01, 1.0, 100.0])
Z_TE = layered1d.impedance([100.0, 10.0], [2000.0], PERIODS)
Z_TM = layered1d.impedance([30.0], [], PERIODS)
TY = np.array([0.1 + 0.05j, -0.2 + 0.0j, 0.0 + 0.3j])


@pytest.mark.parametrize("angle", [0.0, 30.0, -44.0, 90.0, 134.0, 200.0])
def test_rotation_to_the_strike_recovers_te_tm_and_tipper(angle):
    z, t = frame_tensor(Z_TE, Z_TM, TY, angle)
    zr, _ = imp.rotate_z(z, np.ones(z.shape), angle)
    np.testing.assert_allclose(imp.mode_element(zr, imp.TE), Z_TE, rtol=1e-12)
    np.testing.assert_allclose(imp.mode_element(zr, imp.TM), -Z_TM, rtol=1e-12)
    np.testing.assert_allclose(zr[:, 0, 0], 0, atol=1e-12 * abs(Z_TE).max())
    tr, _ = imp.rotate_tipper(t, np.ones(t.shape), angle)
    np.testing.assert_allclose(tr[:, 1], TY, atol=1e-14)
    np.testing.assert_allclose(tr[:, 0], 0, atol=1e-14)


def test_rotated_variances():
    var = np.zeros((1, 2, 2))
    var[0, 0, 0] = 4.0
    # Turning by 45 degrees spreads Zxx's variance as (1/2)^2 over the elements.
    _, v = imp.rotate_z(np.zeros((1, 2, 2), complex), var, 45.0)
    np.testing.assert_allclose(v[0], [[1.0, 1.0], [1.0, 1.0]])
    # Equal variances stay equal under any rotation; 90 degrees moves
    # Zxy's variance to Zyx.
    _, v = imp.rotate_z(np.zeros((1, 2, 2), complex), np.full((1, 2, 2), 3.0), 17.0)
    np.testing.assert_allclose(v, 3.0)
    var = np.zeros((1, 2, 2))
    var[0, 0, 1] = 5.0
    _, v = imp.rotate_z(np.zeros((1, 2, 2), complex), var, 90.0)
    np.testing.assert_allclose(v[0], [[0.0, 0.0], [5.0, 0.0]], atol=1e-30)


def test_half_space_rho_and_first_quadrant_phase_in_both_modes():
    z = layered1d.impedance([250.0], [], PERIODS)
    for mode, element in ((imp.TE, z), (imp.TM, -z)):   # Zxy, and Zyx = -Zxy
        np.testing.assert_allclose(imp.apparent_resistivity(element, PERIODS), 250.0, rtol=1e-12)
        np.testing.assert_allclose(imp.phase_deg(element, mode), 45.0, atol=1e-10)


@pytest.mark.parametrize("var, rel, floor, rho_err, phase_err", [
    # sigma_Z = sqrt(VAR / 2): |Z| = 10, VAR = 2 -> sigma 1 -> 10 %.
    (2.0, 0.10, 0.05, 0.20, 0.10),
    (0.02, 0.01, 0.05, 0.10, 0.05),    # below the floor
])
def test_errors_from_variances_and_floor(var, rel, floor, rho_err, phase_err):
    r = imp.relative_error(np.array([6.0 + 8.0j]), np.array([var]))
    assert r[0] == pytest.approx(rel)
    f = imp.floored(r, floor)
    assert imp.rho_relative_error(f)[0] == pytest.approx(rho_err)
    assert imp.phase_error_rad(f)[0] == pytest.approx(phase_err)


def test_site_in_profile_frame_sorts_periods_and_takes_ty():
    z, t = frame_tensor(Z_TE, Z_TM, TY, 30.0)
    # Longest period first: the frame puts them in ascending order.
    site = Site("S", 0.0, 0.0, 0.0, freq=1 / PERIODS[::-1], z=z[::-1], z_var=np.full(z.shape, 1e-4),
                tipper=t[::-1], tipper_var=np.full(t.shape, 2e-4))
    f = imp.in_profile_frame(site, 30.0)
    np.testing.assert_allclose(f.period, np.sort(PERIODS))
    np.testing.assert_allclose(f.z[imp.TE], Z_TE, rtol=1e-12)
    np.testing.assert_allclose(f.ty, TY, atol=1e-14)
    np.testing.assert_allclose(f.ty_sigma, 0.01)
    np.testing.assert_allclose(f.rel[imp.TE], np.sqrt(1e-4 / 2) / np.abs(Z_TE))
    no_tipper = Site("S", 0.0, 0.0, 0.0, freq=1 / PERIODS, z=z, z_var=np.full(z.shape, 1e-4))
    assert imp.in_profile_frame(no_tipper, 30.0).ty is None
