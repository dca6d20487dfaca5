"""The test-only analytic layered earth against limits known by hand."""
import numpy as np
import pytest

import layered1d

PERIODS = np.logspace(-3, 4, 15)


@pytest.mark.parametrize("rho", [0.3, 10.0, 1000.0])
def test_half_space_gives_its_resistivity_and_45_degrees(rho):
    # One layer, and a stack of layers of the same resistivity.
    for layers in (([rho], []), ([rho] * 3, [50.0, 700.0])):
        ra, ph = layered1d.rho_phase(*layers, PERIODS)
        np.testing.assert_allclose(ra, rho, rtol=1e-12)
        np.testing.assert_allclose(ph, 45.0, atol=1e-10)


def test_half_space_impedance_in_field_units():
    # Z = sqrt(w mu0 rho) e^{i pi/4} ohm; 1 (mV/km)/nT = 4 pi 1e-4 ohm.
    t, rho = 10.0, 100.0
    z = layered1d.impedance([rho], [], [t])[0]
    w = 2 * np.pi / t
    expected = np.sqrt(w * 4e-7 * np.pi * rho) * np.exp(1j * np.pi / 4) / (4e-4 * np.pi)
    assert abs(z - expected) < 1e-12 * abs(expected)


@pytest.mark.parametrize("top, bottom", [(10.0, 1000.0), (1000.0, 10.0)])
def test_two_layers_tend_to_each_layer(top, bottom):
    # 100 m over the half-space: the top layer where its skin depth is far
    # smaller, the basement where the layer is far thinner than a skin depth.
    ra, ph = layered1d.rho_phase([top, bottom], [100.0], [1e-6, 1e6])
    assert ra[0] == pytest.approx(top, rel=1e-3) and ph[0] == pytest.approx(45.0, abs=0.1)
    assert ra[1] == pytest.approx(bottom, rel=2e-2) and ph[1] == pytest.approx(45.0, abs=1.0)


def test_conductor_over_insulator_tends_to_its_conductance():
    # Long periods: Z -> 1/S (real), rho_a -> 1/(S^2 w mu0), phase -> 0.
    rho, h, t = 10.0, 1000.0, 1e5
    s = h / rho
    ra, ph = layered1d.rho_phase([rho, 1e20], [h], [t])
    assert ra[0] == pytest.approx(1.0 / (s ** 2 * 2 * np.pi / t * 4e-7 * np.pi), rel=1e-3)
    assert abs(ph[0]) < 0.5
