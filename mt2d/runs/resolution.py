"""What the data resolve: the mask of the sections and the depth the data
reach.

A part of a section is drawn as resolved only where changing it by a factor
of ten would move the data by more than their errors.  "A part" is a block
of the section's scale about each face: BLOCK_WIDTH times as wide and
BLOCK_HEIGHT times as thick as the face's centre lies deep below the ground
of its column (the shape of kf2d's blocks; at least the face itself), since
no single cell of a fine mesh is resolved while blocks of it are.

The bound.  Let J_i(c) = d datum_i / d log10 rho of cell c, and e_i the
datum's error.  A change of the block B by a decade (Delta log10 rho = 1)
moves datum i, to first order, by sum over c in B of J_i(c), so by

    ||Delta d / e||  =  sqrt( sum_i ( sum_{c in B} J_i(c) / e_i )^2 )
                    <=  sum_{c in B} sqrt( sum_i (J_i(c) / e_i)^2 )      (triangle inequality)
                     =  integral over B of R,

R the root-sum-square sensitivity per unit area that the programs write to
sensitivity_rss.txt (kf2d per medium, spread over its area).  The integral
of R over the block is thus an upper bound on the first-order change, in
errors (the root-sum-square over all data, as the chi-square counts them),
of a tenfold change of the block; it is tight when the cells of the block
change the data alike, as the cells of a block no larger than its depth
do.  A face is drawn as resolved where the bound reaches MASK_ERRORS = 2
and faded below it:
  - below 2 the first-order change is below 2 errors, and on the hidden
    blocks of the tests the bound exceeded the change (the geometric mean
    of a tenfold resistor's and a tenfold conductor's, which the first
    order gives) by at most a factor 1.5: a block whose change stays
    within one error is faded;
  - a face drawn as resolved has a bound of 2 or more, so a tenfold change
    there moves the data by more than one error (two errors is a change of
    the chi-square by 4, which noise of the stated errors makes about once
    in twenty), and a block that moves them by several errors is never
    faded.
A tenfold conductor moves the data more than the first order says (up to
twice as much on the tests), a tenfold resistor less (about half).

The older rule, a threshold relative to the largest depth-weighted
cumulative sensitivity (mt2d.runs.sensitivity.mask_measure), stays
available (`--mask-threshold REL`), for runs that wrote only
sensitivity.txt.
"""
from __future__ import annotations

from dataclasses import dataclass

import numpy as np

from mt2d.runs.common import GROUND, Section
from mt2d.runs.sensitivity import faded as relative_faded, mask_measure

BLOCK_WIDTH = 1.0          # block about a face: width / depth of the face below the ground
BLOCK_HEIGHT = 0.4         # and thickness / depth
MASK_ERRORS = 2.0          # resolved: the bound on a tenfold change of the block, in errors
NO_SENSITIVITY = "no sensitivity: not masked"


@dataclass(frozen=True)
class Mask:
    """How a section is masked: by the resolution bound (errors, the
    default), or by the older relative threshold when `relative` is set."""
    errors: float = MASK_ERRORS
    relative: float | None = None

    def applies(self, section: Section) -> bool:
        """Whether the section holds what this rule needs."""
        if self.relative is not None:
            return section.sensitivity is not None
        return section.sensitivity_rss is not None

    def unresolved(self, section: Section) -> np.ndarray:
        """The ground faces the rule fades (all False when it does not apply)."""
        shape = section.log10_rho.shape
        if not self.applies(section):
            return np.zeros(shape, dtype=bool)
        if self.relative is not None:
            weak = relative_faded(mask_measure(section), self.relative)
        else:
            bound = block_bound(section)
            own = _per_face(section, section.sensitivity_rss)
            weak = ~(bound >= self.errors) | ~np.isfinite(own)
        ground = section.material == GROUND
        if weak.ndim == 2 and ground.ndim == 3:
            weak = weak[:, :, None]
        return np.broadcast_to(weak, shape) & ground

    def caption(self) -> str:
        """What the faded faces are (the depth of investigation's words are
        the picture's)."""
        if self.relative is not None:
            return (f"faded: cumulative sensitivity (sensitivity.txt) times depth below {self.relative:g} "
                    "of its maximum")
        return (f"faded: a tenfold change of a block there ({BLOCK_WIDTH:g} x its depth wide, "
                f"{BLOCK_HEIGHT:g} x thick) moves the data by less than {self.errors:g} "
                f"error{'s' if self.errors != 1 else ''}")


def _per_face(section: Section, values: np.ndarray) -> np.ndarray:
    """(nz, nx) values of the faces: a kf2d element takes the mean of its
    four sub-triangles (its ground ones; NaN without any)."""
    values = np.asarray(values, float)
    if values.ndim == 3:
        ground = section.material == GROUND
        v = np.where(ground & np.isfinite(values), values, 0.0)
        n = np.count_nonzero(ground, axis=2)
        with np.errstate(invalid="ignore", divide="ignore"):
            mean = v.sum(axis=2) / 4.0
        return np.where(n > 0, mean, np.nan)
    return values


def _ground_top(section: Section) -> np.ndarray:
    """(nx,) depth of the ground of every column (the top of its first
    ground face; the bottom of the mesh for a column without ground)."""
    ground = section.material == GROUND
    if ground.ndim == 3:
        ground = ground.any(axis=2)
    z = np.asarray(section.z_edges, float)
    first = np.where(ground.any(axis=0), np.argmax(ground, axis=0), len(z) - 1)
    return z[first]


def _cumulative(x: np.ndarray, z: np.ndarray, density: np.ndarray) -> np.ndarray:
    """(nz + 1, nx + 1) integrals of density over [x0, x_j] x [z0, z_i]."""
    mass = np.nan_to_num(density, nan=0.0) * np.diff(z)[:, None] * np.diff(x)[None, :]
    out = np.zeros((len(z), len(x)))
    out[1:, 1:] = mass.cumsum(axis=0).cumsum(axis=1)
    return out


def _integral_to(c: np.ndarray, x: np.ndarray, z: np.ndarray, xs: np.ndarray, zs: np.ndarray) -> np.ndarray:
    """The integral over [x0, xs] x [z0, zs] of a density constant on each
    cell: bilinear in each cell, so exact."""
    xs = np.clip(xs, x[0], x[-1])
    zs = np.clip(zs, z[0], z[-1])
    j = np.clip(np.searchsorted(x, xs, side="right") - 1, 0, len(x) - 2)
    i = np.clip(np.searchsorted(z, zs, side="right") - 1, 0, len(z) - 2)
    fx = (xs - x[j]) / (x[j + 1] - x[j])
    fz = (zs - z[i]) / (z[i + 1] - z[i])
    return (c[i, j] * (1 - fx) * (1 - fz) + c[i, j + 1] * fx * (1 - fz) +
            c[i + 1, j] * (1 - fx) * fz + c[i + 1, j + 1] * fx * fz)


def block_bound(section: Section) -> np.ndarray | None:
    """(nz, nx): for every face, the integral of the root-sum-square
    sensitivity over the block about it (module docstring): the bound, in
    errors, on how far a tenfold change of that block moves the data.
    None without sensitivity_rss.txt."""
    if section.sensitivity_rss is None:
        return None
    x = np.asarray(section.x_edges, float)
    z = np.asarray(section.z_edges, float)
    density = _per_face(section, section.sensitivity_rss)
    c = _cumulative(x, z, density)
    xc = 0.5 * (x[:-1] + x[1:])[None, :]
    zc = 0.5 * (z[:-1] + z[1:])[:, None]
    depth = np.maximum(zc - _ground_top(section)[None, :], 0.0)
    half_w = np.maximum(0.5 * BLOCK_WIDTH * depth, 0.5 * np.diff(x)[None, :])
    half_h = np.maximum(0.5 * BLOCK_HEIGHT * depth, 0.5 * np.diff(z)[:, None])
    x0, x1 = xc - half_w, xc + half_w
    z0, z1 = zc - half_h, zc + half_h
    return (_integral_to(c, x, z, x1, z1) - _integral_to(c, x, z, x0, z1) -
            _integral_to(c, x, z, x1, z0) + _integral_to(c, x, z, x0, z0))


def resolved_faces(section: Section, mask: Mask) -> np.ndarray | None:
    """(nz, nx) ground faces the mask keeps (an element counts when one of
    its sub-triangles does); None when the mask does not apply."""
    if not mask.applies(section):
        return None
    keep = ~mask.unresolved(section) & (section.material == GROUND)
    return keep.any(axis=2) if keep.ndim == 3 else keep


def investigation_depth(section: Section, mask: Mask) -> np.ndarray | None:
    """Per column (m below the top of the mesh): the bottom of the deepest
    resolved face; NaN for a column without one; None when the mask does
    not apply."""
    keep = resolved_faces(section, mask)
    if keep is None:
        return None
    z = np.asarray(section.z_edges, float)
    out = np.full(keep.shape[1], np.nan)
    for j in range(keep.shape[1]):
        rows = np.flatnonzero(keep[:, j])
        if rows.size:
            out[j] = z[rows[-1] + 1]
    return out
