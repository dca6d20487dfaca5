"""The phase tensor of Caldwell, Bibby and Brown (2004).

With Z = X + iY, the phase tensor is Phi = X^-1 Y.  A real galvanic
distortion C (Z_observed = C Z) leaves it unchanged, so it shows the
regional structure through distortion.  Caldwell et al. write it as
    Phi = R^T(alpha - beta) diag(phi_max, phi_min) R(alpha + beta),
R(a) = [[cos a, sin a], [-sin a, cos a]].  From its elements
    alpha = 1/2 atan2(Phi12 + Phi21, Phi11 - Phi22)
    beta  = 1/2 atan2(Phi12 - Phi21, Phi11 + Phi22)      (the skew angle)
    phi_max, phi_min = P2 +- P1,  P1 = 1/2 |(Phi11 - Phi22, Phi12 + Phi21)|,
                                  P2 = 1/2 |(Phi11 + Phi22, Phi12 - Phi21)|
(phi_min is negative where det Phi < 0).  The major axis of the ellipse
lies at alpha - beta.  In a 2D earth beta = 0 and the axes lie along and
across strike: Phi = diag(tan phase_TM, tan phase_TE) in strike axes, so
the major axis is the strike where the TM phase exceeds the TE phase and
across it otherwise: from the impedance alone the strike is known up to
90 degrees.  The ellipticity is (phi_max - phi_min) / (phi_max + phi_min).
Angles are returned in degrees, clockwise from the tensor's x axis (north
for an EDI tensor); the principal values as angles, atan(phi) in degrees.
"""
from __future__ import annotations

from dataclasses import dataclass

import numpy as np


def phase_tensor(z: np.ndarray) -> np.ndarray:
    """Phi (..., 2, 2) of impedances (..., 2, 2); NaN where X is singular
    or an element is missing."""
    z = np.asarray(z, complex)
    x, y = z.real, z.imag
    det = x[..., 0, 0] * x[..., 1, 1] - x[..., 0, 1] * x[..., 1, 0]
    with np.errstate(divide="ignore", invalid="ignore"):
        inv = np.empty_like(x)
        inv[..., 0, 0] = x[..., 1, 1] / det
        inv[..., 0, 1] = -x[..., 0, 1] / det
        inv[..., 1, 0] = -x[..., 1, 0] / det
        inv[..., 1, 1] = x[..., 0, 0] / det
    return inv @ y


@dataclass
class PhaseTensor:
    """The phase tensor's invariants and angles, each shaped like the
    impedances without their 2x2 (degrees where angles)."""

    phi: np.ndarray          # (..., 2, 2)
    phi_max: np.ndarray      # atan of the principal values, degrees
    phi_min: np.ndarray
    alpha: np.ndarray
    beta: np.ndarray         # skew angle
    ellipticity: np.ndarray
    azimuth: np.ndarray      # alpha - beta: the major axis, 0..180

    @property
    def strike90(self) -> np.ndarray:
        """The strike up to 90 degrees: the major axis in 0..90."""
        return self.azimuth % 90.0


def analyse(z: np.ndarray) -> PhaseTensor:
    """Phase tensor invariants of impedances (..., 2, 2)."""
    phi = phase_tensor(z)
    p11, p12, p21, p22 = phi[..., 0, 0], phi[..., 0, 1], phi[..., 1, 0], phi[..., 1, 1]
    alpha = 0.5 * np.arctan2(p12 + p21, p11 - p22)
    beta = 0.5 * np.arctan2(p12 - p21, p11 + p22)
    p1 = 0.5 * np.hypot(p11 - p22, p12 + p21)
    p2 = 0.5 * np.hypot(p11 + p22, p12 - p21)
    big, small = p2 + p1, p2 - p1
    with np.errstate(divide="ignore", invalid="ignore"):
        ellipticity = (big - small) / (big + small)
    return PhaseTensor(phi, np.degrees(np.arctan(big)), np.degrees(np.arctan(small)),
                       np.degrees(alpha), np.degrees(beta), ellipticity,
                       np.degrees(alpha - beta) % 180.0)


def from_parameters(phi_max: float, phi_min: float, alpha: float, beta: float) -> np.ndarray:
    """Phi (2, 2) from principal values (as tangents) and angles in degrees."""
    def r(a):
        a = np.radians(a)
        return np.array([[np.cos(a), np.sin(a)], [-np.sin(a), np.cos(a)]])
    return r(alpha - beta).T @ np.diag([phi_max, phi_min]) @ r(alpha + beta)
