"""Test-only analytic impedance of a layered earth (the independent truth of
the prepare tests).

Time factor exp(+iwt): in a layer of conductivity s the fields decay as
exp(-k z) with k = sqrt(i w mu0 s) (principal root) and the intrinsic
impedance is i w mu0 / k.  From the basement up, the impedance at the top
of layer j is
    Z_j = z_j (Z_{j+1} + z_j tanh(k_j h_j)) / (z_j + Z_{j+1} tanh(k_j h_j)).
The result is Zxy in field units (mV/km)/nT (ohm divided by 4 pi 1e-4);
Zyx = -Zxy over a layered earth.
"""
import numpy as np

MU0 = 4e-7 * np.pi
OHM_PER_FIELD_UNIT = 4e-4 * np.pi


def impedance(rho, thickness, period):
    """Zxy (field units) at the surface of layers rho[0..n-1] (ohm-m) with
    thickness[0..n-2] (m) over the half-space rho[n-1], for each period (s)."""
    rho = np.asarray(rho, float)
    h = np.asarray(thickness, float)
    assert len(h) == len(rho) - 1
    w = 2 * np.pi / np.asarray(period, float)
    k = np.sqrt(1j * w[:, None] * MU0 / rho[None, :])
    zi = 1j * w[:, None] * MU0 / k
    z = zi[:, -1]
    for j in range(len(rho) - 2, -1, -1):
        t = np.tanh(k[:, j] * h[j])
        z = zi[:, j] * (z + zi[:, j] * t) / (zi[:, j] + z * t)
    return z / OHM_PER_FIELD_UNIT


def rho_phase(rho, thickness, period):
    """Apparent resistivity (0.2 T |Z|^2) and phase in degrees of Zxy."""
    z = impedance(rho, thickness, period)
    return 0.2 * np.asarray(period) * np.abs(z) ** 2, np.degrees(np.angle(z))
