"""The grids on which sections of different meshes and programs are
sampled, in one place for every package that compares or summarises them.

The common grid (Grid, common_grid, sample): cells of equal size whose
centres take the value of the face (vqn2di cell, or kf2d sub-triangle)
they lie in, depths below the section's sites (their mean depth in the
mesh), so that meshes with different air rows above the ground line up;
compare and the ensembles' statistics subtract and pool sections on it.

The roughness grid (roughness_grid, ground_at): ROUGHNESS_GRID nodes
from the first site to the last along the profile and from the surface
down to half that length; the campaigns' roughness is measured on it and
the campaign gallery frames its sections by it.  Points off the ground
(air, sea) are NaN.

The two samplers settle a point on an element's diagonal differently (the
common grid by the side of the element's centre line, the roughness grid
by the diagonals themselves); each is kept as its figures were made.
"""
from __future__ import annotations

from dataclasses import dataclass

import math

import numpy as np

from mt2d.runs.common import GROUND, Section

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


ROUGHNESS_GRID = (121, 61)        # points along the profile and down


def ground_at(section: Section, x: np.ndarray, z: np.ndarray) -> np.ndarray:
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


def roughness_grid(section: Section) -> tuple[np.ndarray, np.ndarray]:
    """The nodes (x, z) of the roughness grid: from the first site to the
    last, and from the surface down to half that length (but no deeper
    than the mesh)."""
    sx = np.array([s.x for s in section.sites]) if section.sites else section.x_edges[[0, -1]]
    x0, x1 = float(sx.min()), float(sx.max())
    depth = min(0.5 * (x1 - x0), float(section.z_edges[-1]))
    top = max(float(section.z_edges[0]), 0.0)
    return np.linspace(x0, x1, ROUGHNESS_GRID[0]), np.linspace(top, top + depth, ROUGHNESS_GRID[1])


def nice_ceiling(x: float) -> float:
    """The smallest of 1, 1.5, 2, 2.5, 3, 4, 5, 6, 8 times a power of ten not below x."""
    if x <= 0:
        return 1.0
    p = 10 ** math.floor(math.log10(x))
    for m in (1, 1.5, 2, 2.5, 3, 4, 5, 6, 8, 10):
        if m * p >= x * (1 - 1e-9):
            return m * p
    return 10 * p
