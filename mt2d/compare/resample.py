"""A section's values at the points of a common grid, so that sections of
different meshes can be subtracted: each point takes the value of the face
(cell, or kf2d sub-triangle) it lies in.

Depths are taken below the section's sites (their mean depth in the mesh),
so that meshes with different air rows above the ground line up.
"""
from __future__ import annotations

from dataclasses import dataclass

import numpy as np

from mt2d.runs.common import Section

GRID_POINTS = (120, 240)     # depths, distances of the common grid


@dataclass
class Grid:
    x: np.ndarray     # (nx,) m, centres of the grid's cells
    z: np.ndarray     # (nz,) m below the sites
    x_edges: np.ndarray
    z_edges: np.ndarray


def common_grid(x0: float, x1: float, depth: float, points=GRID_POINTS) -> Grid:
    nz, nx = points
    xe, ze = np.linspace(x0, x1, nx + 1), np.linspace(0.0, depth, nz + 1)
    return Grid(0.5 * (xe[:-1] + xe[1:]), 0.5 * (ze[:-1] + ze[1:]), xe, ze)


def site_depth(section: Section) -> float:
    return float(np.mean([s.z for s in section.sites])) if section.sites else 0.0


def sample(section: Section, values: np.ndarray, grid: Grid) -> np.ndarray:
    """values (shaped like section.log10_rho) at the grid's points, (nz, nx);
    NaN outside the mesh and where the face has none."""
    z = grid.z + site_depth(section)
    xe, ze = section.x_edges, section.z_edges
    j = np.searchsorted(xe, grid.x, side="right") - 1
    k = np.searchsorted(ze, z, side="right") - 1
    inside = (j[None, :] >= 0) & (j[None, :] < len(xe) - 1) & (k[:, None] >= 0) & (k[:, None] < len(ze) - 1)
    jj = np.broadcast_to(np.clip(j, 0, len(xe) - 2)[None, :], inside.shape)
    kk = np.broadcast_to(np.clip(k, 0, len(ze) - 2)[:, None], inside.shape)
    if values.ndim == 3:
        # Sub-triangle of the element by the point's place in it: the
        # diagonals split it into top, left, bottom and right.
        u = (grid.x[None, :] - xe[jj]) / (xe[jj + 1] - xe[jj])
        v = (z[:, None] - ze[kk]) / (ze[kk + 1] - ze[kk])
        t = np.where(v <= np.minimum(u, 1 - u), 0,
                     np.where(v >= np.maximum(u, 1 - u), 2, np.where(u < 0.5, 1, 3)))
        out = values[kk, jj, t]
    else:
        out = values[kk, jj]
    return np.where(inside, out, np.nan)
