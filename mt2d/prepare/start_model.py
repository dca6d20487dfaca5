"""The starting model of both programs: a uniform or a layered earth.

A layered start is written "rho:thickness,rho:thickness,...,rho" (ohm-m
and metres from the surface down; the last value is the half-space), so
that a known 1D earth can be the start of both inversions.
"""
from __future__ import annotations

import math
from dataclasses import dataclass

import numpy as np

from mt2d.errors import Mt2dError


@dataclass(frozen=True)
class Layered:
    rho: tuple[float, ...]         # ohm-m, top layer first; the last is the half-space
    thickness: tuple[float, ...]   # m, one fewer than rho

    @staticmethod
    def uniform(rho: float) -> "Layered":
        if not (rho > 0.0 and math.isfinite(rho)):
            raise Mt2dError(f"--start-rho {rho:g}: a resistivity must be positive")
        return Layered((float(rho),), ())

    @staticmethod
    def parse(text: str) -> "Layered":
        """From "rho:thickness,...,rho"."""
        rho, thick = [], []
        parts = [p.strip() for p in text.split(",")]
        try:
            for i, part in enumerate(parts):
                fields = part.split(":")
                last = i == len(parts) - 1
                if len(fields) != (1 if last else 2):
                    raise ValueError
                rho.append(float(fields[0]))
                if not last:
                    thick.append(float(fields[1]))
        except ValueError:
            raise Mt2dError(f'--start-layers "{text}": write rho:thickness for each layer and '
                            'the half-space resistivity last, e.g. "100:500,10:2000,1000"') from None
        if not all(r > 0.0 and math.isfinite(r) for r in rho):
            raise Mt2dError(f'--start-layers "{text}": every resistivity must be positive')
        if not all(t > 0.0 and math.isfinite(t) for t in thick):
            raise Mt2dError(f'--start-layers "{text}": every thickness must be positive')
        return Layered(tuple(rho), tuple(thick))

    def interfaces(self) -> np.ndarray:
        return np.cumsum(self.thickness)

    def rho_at(self, depth) -> np.ndarray:
        """Resistivity at depths (m)."""
        idx = np.searchsorted(self.interfaces(), np.asarray(depth, float), side="right")
        return np.asarray(self.rho)[idx]

    def row_rho(self, dz) -> np.ndarray:
        """Resistivity of rows of thicknesses dz, taken at each row's centre."""
        dz = np.asarray(dz, float)
        centres = np.cumsum(dz) - dz / 2
        return self.rho_at(centres)

    def describe(self) -> str:
        if not self.thickness:
            return f"uniform {self.rho[0]:g} ohm-m"
        layers = ", ".join(f"{r:g} ohm-m {t:g} m" for r, t in zip(self.rho, self.thickness))
        return f"layered: {layers}, then {self.rho[-1]:g} ohm-m"
