"""Model roughness, measured the same way for both programs.

The final section of a run (vqn2di's cells, kf2d's elements of four
sub-triangles) is sampled at the nodes of one regular grid: from the first
site to the last along the profile, and from the surface down to half that
length (but no deeper than the mesh), ROUGHNESS_GRID points each way
(mt2d.runs.grids, where the other shared grids are).  The
roughness is the root mean square of the differences of log10 resistivity
between neighbouring grid points, across and down, over their spacing:
decades per km.  Points off the ground (air, sea) are left out.
"""
from __future__ import annotations

import numpy as np

from mt2d.runs.common import Section
from mt2d.runs.grids import ground_at, roughness_grid


def roughness(section: Section) -> float:
    """Decades of resistivity per km, rms over the sampling grid."""
    x, z = roughness_grid(section)
    v = ground_at(section, x, z)
    dx, dz = (x[1] - x[0]) / 1000.0, (z[1] - z[0]) / 1000.0
    across = (np.diff(v, axis=1) / dx).ravel()
    down = (np.diff(v, axis=0) / dz).ravel()
    steps = np.concatenate([across, down])
    steps = steps[np.isfinite(steps)]
    return float(np.sqrt(np.mean(steps ** 2))) if steps.size else float("nan")
