"""Test-only changes of synthetic sites (synthetic.make_sites): real
galvanic distortion, static shifts of the modes, and a 3D-like skew.

A real distortion C multiplies the impedance from the left (Z -> C Z: the
electric field is distorted, the magnetic field is not); the phase tensor
X^-1 Y is unchanged by it.  A static shift scales one mode's electric field
along or across strike: C = R^T diag(s_TE, s_TM) R in the file frame,
which multiplies the TE and TM apparent resistivities by s_TE^2, s_TM^2.
The skew turns Y by R(2b) from the right, Y -> Y R(2b): the phase tensor
becomes Phi R(2b), whose skew angle beta grows by b."""
import dataclasses
import math

import numpy as np


def rotation(angle_deg):
    a = math.radians(angle_deg)
    return np.array([[math.cos(a), math.sin(a)], [-math.sin(a), math.cos(a)]])


def distorted(site, c):
    """The site with Z -> C Z."""
    return dataclasses.replace(site, z=np.einsum("ij,fjk->fik", np.asarray(c, float), site.z))


def random_distortions(n, seed=3, size=0.5):
    rng = np.random.default_rng(seed)
    return [np.eye(2) + rng.uniform(-size, size, (2, 2)) for _ in range(n)]


def shifted(site, strike_geographic, s_te, s_tm):
    """The site with its TE and TM electric fields scaled by s_te, s_tm."""
    r = rotation(strike_geographic)
    return distorted(site, r.T @ np.diag([s_te, s_tm]) @ r)


def skewed(site, where, b_deg):
    """The site with Y -> Y R(2b) at the frequencies `where` (bool, file order)."""
    z = np.array(site.z, complex)
    y = z.imag.copy()
    y[where] = y[where] @ rotation(2.0 * b_deg)
    return dataclasses.replace(site, z=z.real + 1j * y)
