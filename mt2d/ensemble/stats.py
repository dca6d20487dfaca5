"""What the members of an ensemble agree on, per cell of a common grid
under the sites.

The grid (mt2d.runs.grids): ENSEMBLE_GRID cells of equal size from
the first site to the last along the profile and from the sites down
(depths below the sites' mean depth in the mesh).  Every member's final
section is sampled at the cells' centres: the value of the face the
centre lies in (a vqn2di cell; a kf2d sub-triangle, so kf2d's media act
as cells).

Per cell, over the members with ground there (log10 ohm-m):
  - median, p16, p84: the 50th, 16th and 84th percentiles (numpy's linear
    interpolation between the sorted values);
  - spread = (p84 - p16) / 2, decades: the standard deviation of a normal
    spread, robust to a few wild members;
  - resolved_share: the share of the members with sensitivity_rss.txt
    whose mask (mt2d.runs.resolution.Mask, the sections' own) keeps the
    face there; the cell is resolved when the share is RESOLVED_SHARE or
    more (half the members);
  - background: per row of the grid, the median of that row's medians:
    the layered earth the ensemble sees;
  - departs: |median - background| > DEMAND_FACTOR x spread, and demanded:
    departs and resolved: a feature the data demand.
Statistics need MIN_MEMBERS members with a value in the cell (NaN
otherwise).  Percentiles and medians do not depend on the members' order,
so the results do not depend on which worker ran which member.

The depth the data reach: the bottom of the deepest resolved cell under
the sites on a grid down to the profile's length (never deeper than the
meshes), rounded up to a round number of km (1, 1.5, 2, 2.5, 3, 4, 5, 6,
8 times a power of ten) and no more than that length.  Without
sensitivities: half the profile's length, not masked.
"""
from __future__ import annotations

import warnings
from dataclasses import dataclass

import numpy as np

from mt2d.runs.common import GROUND, Section
from mt2d.runs.grids import Grid, common_grid, nice_ceiling, sample, site_depth
from mt2d.runs.resolution import Mask

ENSEMBLE_GRID = (60, 120)       # rows (depth), columns (distance)
RESOLVED_SHARE = 0.5
DEMAND_FACTOR = 2.0
MIN_MEMBERS = 2
NOT_MASKED_DEPTH = 0.5          # of the profile's length, without sensitivities


@dataclass
class CellStats:
    grid: Grid
    count: np.ndarray                 # (nz, nx) members with a value
    p16: np.ndarray
    median: np.ndarray
    p84: np.ndarray
    spread: np.ndarray
    background: np.ndarray            # (nz,)
    resolved_share: np.ndarray | None  # (nz, nx); None: no member has sensitivities
    sensitivity_members: int = 0      # members the share counts

    @property
    def resolved(self) -> np.ndarray:
        """Cells resolved by the ensemble (all of them when not masked)."""
        if self.resolved_share is None:
            return np.ones(self.median.shape, dtype=bool)
        return self.resolved_share >= RESOLVED_SHARE

    @property
    def departs(self) -> np.ndarray:
        with np.errstate(invalid="ignore"):
            return np.abs(self.median - self.background[:, None]) > DEMAND_FACTOR * self.spread

    @property
    def demanded(self) -> np.ndarray:
        return self.departs & self.resolved

    def investigation_depth(self) -> np.ndarray:
        """Per column of the grid, the bottom of its deepest resolved cell (m;
        NaN for a column without one)."""
        return column_depth(self.grid, self.resolved)


def profile_span(section: Section) -> tuple[float, float]:
    """The first and last site's distance (m); the mesh without sites."""
    if section.sites:
        x = [s.x for s in section.sites]
        return float(min(x)), float(max(x))
    return float(section.x_edges[0]), float(section.x_edges[-1])


def grid_for(section: Section, depth: float) -> Grid:
    x0, x1 = profile_span(section)
    return common_grid(x0, x1, depth, ENSEMBLE_GRID)


def deepest(section: Section) -> float:
    """The depth of the mesh below the sites."""
    return float(section.z_edges[-1]) - site_depth(section)


def sampled_values(sections: list[Section], grid: Grid) -> np.ndarray:
    """(members, nz, nx) log10 resistivity, NaN off the ground."""
    return np.array([sample(s, np.where(s.material == GROUND, s.log10_rho, np.nan), grid) for s in sections])


def sampled_resolved(sections: list[Section], grid: Grid, mask: Mask = Mask()) -> np.ndarray | None:
    """(members with sensitivities, nz, nx): whether each member's mask
    keeps the face at each cell; None when no member has sensitivities."""
    out = []
    for s in sections:
        if not mask.applies(s):
            continue
        keep = (~mask.unresolved(s) & (s.material == GROUND)).astype(float)
        out.append(np.nan_to_num(sample(s, keep, grid), nan=0.0) > 0.5)
    return np.array(out) if out else None


def column_depth(grid: Grid, resolved: np.ndarray) -> np.ndarray:
    out = np.full(resolved.shape[1], np.nan)
    for j in range(resolved.shape[1]):
        rows = np.flatnonzero(resolved[:, j])
        if rows.size:
            out[j] = grid.z_edges[rows[-1] + 1]
    return out


def data_depth(sections: list[Section], mask: Mask = Mask()) -> tuple[float, str]:
    """The depth the data reach (m) and how it was found (module docstring)."""
    x0, x1 = profile_span(sections[0])
    length = x1 - x0
    cap = min([length] + [deepest(s) for s in sections])
    grid = grid_for(sections[0], cap)
    resolved = sampled_resolved(sections, grid, mask)
    if resolved is None:
        return min(NOT_MASKED_DEPTH * length, cap), "no sensitivity: half the profile's length"
    share = resolved.mean(axis=0)
    doi = column_depth(grid, share >= RESOLVED_SHARE)
    if not np.isfinite(doi).any():
        return cap, "no cell resolved by half the members: the profile's length"
    depth = min(nice_ceiling(float(np.nanmax(doi)) / 1000.0) * 1000.0, cap)
    return depth, "the depth the data reach (the deepest cell half the members resolve, rounded up)"


def cell_statistics(values: np.ndarray, grid: Grid, resolved: np.ndarray | None) -> CellStats:
    """Statistics of (members, nz, nx) values; resolved: (members', nz, nx)
    or None."""
    count = np.isfinite(values).sum(axis=0)
    enough = count >= MIN_MEMBERS
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)      # cells where no member has ground
        p16, median, p84 = (np.where(enough, v, np.nan)
                            for v in np.nanpercentile(values, [16.0, 50.0, 84.0], axis=0))
    background = np.array([np.median(row[np.isfinite(row)]) if np.isfinite(row).any() else np.nan
                           for row in median])
    share = None if resolved is None else resolved.mean(axis=0)
    return CellStats(grid, count, p16, median, p84, (p84 - p16) / 2.0, background, share,
                     0 if resolved is None else len(resolved))
