"""Swift's strike and skew and Bahr's phase-sensitive skew: the
conventional measures beside the phase tensor, for comparison.

With S1 = Zxx + Zyy, S2 = Zxy + Zyx, D1 = Zxx - Zyy, D2 = Zxy - Zyx:
  - Swift (1967): the axes turned by theta (clockwise from x) that maximise
    |Zx'y'|^2 + |Zy'x'|^2, that is minimise |D1'|^2 =
    c + (|D1|^2 - |S2|^2) / 2 cos 4 theta + Re(D1 S2*) sin 4 theta:
    4 theta = atan2(2 Re(D1 S2*), |D1|^2 - |S2|^2) + 180 degrees, known up to
    90 degrees; skew kappa = |S1| / |D2|.
  - Bahr (1988): eta = sqrt(|[D1, S2] - [S1, D2]|) / |D2| with the
    commutator [A, B] = Re A Im B - Im A Re B; it is 0 for a 2D tensor
    with real galvanic distortion, and above about 0.3 for 3D data.
Swift's angle, unlike the phase tensor's, is biased by distortion.
"""
from __future__ import annotations

import numpy as np


def _parts(z):
    z = np.asarray(z, complex)
    zxx, zxy, zyx, zyy = z[..., 0, 0], z[..., 0, 1], z[..., 1, 0], z[..., 1, 1]
    return zxx + zyy, zxy + zyx, zxx - zyy, zxy - zyx


def swift_strike(z: np.ndarray) -> np.ndarray:
    """Swift's strike in degrees, 0..90, clockwise from x."""
    _, s2, d1, _ = _parts(z)
    num = 2.0 * (d1 * np.conj(s2)).real
    den = np.abs(d1) ** 2 - np.abs(s2) ** 2
    return (np.degrees(0.25 * np.arctan2(num, den)) + 45.0) % 90.0


def swift_skew(z: np.ndarray) -> np.ndarray:
    s1, _, _, d2 = _parts(z)
    with np.errstate(divide="ignore", invalid="ignore"):
        return np.abs(s1) / np.abs(d2)


def _commutator(a, b):
    return a.real * b.imag - a.imag * b.real


def bahr_skew(z: np.ndarray) -> np.ndarray:
    """Bahr's phase-sensitive skew eta (dimensionless)."""
    s1, s2, d1, d2 = _parts(z)
    with np.errstate(divide="ignore", invalid="ignore"):
        return np.sqrt(np.abs(_commutator(d1, s2) - _commutator(s1, d2))) / np.abs(d2)
