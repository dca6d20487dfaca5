"""Model roughness, measured the same way for both programs.

The final section of a run (vqn2di's cells, kf2d's elements of four
sub-triangles) is sampled at the nodes of one regular grid: from the first
site to the last along the profile, and from the surface down to half that
length (but no deeper than the mesh), ROUGHNESS_GRID points each way.  The
roughness is the root mean square of the differences of log10 resistivity
between neighbouring grid points, across and down, over their spacing:
decades per km.  Points off the ground (air, sea) are left out.
"""
from __future__ import annotations

import numpy as np

from mt2d.runs.common import GROUND, Section

ROUGHNESS_GRID = (121, 61)        # points along the profile and down


def sample(section: Section, x: np.ndarray, z: np.ndarray) -> np.ndarray:
    """log10 resistivity at the points (z[i], x[j]): shape (len(z), len(x)),
    NaN off the ground."""
    xe, ze = section.x_edges, section.z_edges
    j = np.clip(np.searchsorted(xe, x, side="right") - 1, 0, len(xe) - 2)
    i = np.clip(np.searchsorted(ze, z, side="right") - 1, 0, len(ze) - 2)
    ii, jj = np.meshgrid(i, j, indexing="ij")
    values = np.where(section.material == GROUND, section.log10_rho, np.nan)
    if not section.triangles:
        return values[ii, jj]
    # Which of the element's sub-triangles (top, left, bottom, right) holds the point.
    u = ((x - xe[j]) / (xe[j + 1] - xe[j]))[None, :]
    v = ((z - ze[i]) / (ze[i + 1] - ze[i]))[:, None]
    u, v = np.broadcast_arrays(u, v)
    k = np.where((v <= u) & (v <= 1 - u), 0,
                 np.where((v >= u) & (v >= 1 - u), 2, np.where(u < v, 1, 3)))
    return values[ii, jj, k]


def grid_of(section: Section) -> tuple[np.ndarray, np.ndarray]:
    sx = np.array([s.x for s in section.sites]) if section.sites else section.x_edges[[0, -1]]
    x0, x1 = float(sx.min()), float(sx.max())
    depth = min(0.5 * (x1 - x0), float(section.z_edges[-1]))
    top = max(float(section.z_edges[0]), 0.0)
    return np.linspace(x0, x1, ROUGHNESS_GRID[0]), np.linspace(top, top + depth, ROUGHNESS_GRID[1])


def roughness(section: Section) -> float:
    """Decades of resistivity per km, rms over the sampling grid."""
    x, z = grid_of(section)
    v = sample(section, x, z)
    dx, dz = (x[1] - x[0]) / 1000.0, (z[1] - z[0]) / 1000.0
    across = (np.diff(v, axis=1) / dx).ravel()
    down = (np.diff(v, axis=0) / dz).ravel()
    steps = np.concatenate([across, down])
    steps = steps[np.isfinite(steps)]
    return float(np.sqrt(np.mean(steps ** 2))) if steps.size else float("nan")
