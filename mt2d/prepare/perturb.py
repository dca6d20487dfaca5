"""The data perturbed by Gaussian noise of their errors (`mt2d prepare
--perturb SEED`): one member's data of an ensemble of inversions.

Every impedance Z of TE and TM has the relative error r = sigma_Z / |Z|
(sigma_Z per real and imaginary part, after the floor).  Its perturbed
value is Z (1 + r (g1 + i g2)), the same in law as Z + sigma_Z (g1 + i g2)
since the two parts' noise is alike in every direction: the apparent
resistivity is multiplied by |1 + r (g1 + i g2)|^2 and arg(1 + r (g1 + i
g2)) is added to the phase.  The tipper Ty' gets sigma (g1 + i g2) with
its own per-part sigma (after its floor).  Errors stay as they are.

The draws: numpy's default_rng(SEED), standard normal, of shape (6,
sites, periods) in the order TE real, TE imaginary, TM real, TM
imaginary, tipper real, tipper imaginary; a datum takes the draws of its
place whether or not its neighbours are present.  So the same seed gives
the same noise to the same datum, and both programs' files made from one
preparation carry the same perturbed data.
"""
from __future__ import annotations

import dataclasses

import numpy as np

from mt2d.impedance import ModeData, TipperData

DRAWS = ("te_re", "te_im", "tm_re", "tm_im", "tip_re", "tip_im")


def standard_draws(seed: int, shape: tuple[int, int]) -> np.ndarray:
    """(6, nsite, nper) standard normal numbers of SEED, in DRAWS order."""
    return np.random.default_rng(seed).standard_normal((len(DRAWS),) + tuple(shape))


def perturb_mode(data: ModeData, g_re: np.ndarray, g_im: np.ndarray) -> ModeData:
    """TE or TM with Z times 1 + r (g_re + i g_im) where present."""
    factor = 1.0 + data.rel * (g_re + 1j * g_im)
    ok = data.present
    rho = np.where(ok, data.rho * np.abs(factor) ** 2, data.rho)
    phase = np.where(ok, data.phase + np.degrees(np.angle(factor)), data.phase)
    return dataclasses.replace(data, rho=rho, phase=phase)


def perturb_tipper(data: TipperData, g_re: np.ndarray, g_im: np.ndarray) -> TipperData:
    value = np.where(data.present, data.value + data.sigma * (g_re + 1j * g_im), data.value)
    return dataclasses.replace(data, value=value)


def perturbed(te: ModeData, tm: ModeData, tipper: TipperData, seed: int):
    """(te, tm, tipper) with the noise of SEED (module docstring)."""
    g = standard_draws(seed, te.rho.shape)
    return (perturb_mode(te, g[0], g[1]), perturb_mode(tm, g[2], g[3]), perturb_tipper(tipper, g[4], g[5]))


def note(seed: int) -> str:
    return (f"Data perturbed by Gaussian noise of their errors (impedance and tipper), seed {seed} "
            "(mt2d prepare --perturb); the errors are those of the data")
