"""Impedances in the profile frame: rotation, apparent resistivity and
phase with their errors, error floors.

Frames: the EDI frame has x north, y east, z down; the profile frame has
x' along strike and y' = strike + 90 degrees, the direction of increasing
distance along the profile.  Rotating the axes by an angle a (clockwise
from x) gives Z' = R Z R^T and T' = T R^T with R = [[cos a, sin a],
[-sin a, cos a]].  TE is Zx'y' (electric field along strike), TM is Zy'x'.

Values stay in the EDI time convention exp(+iwt) and field units
(mV/km)/nT.  Phases are given in the first quadrant for both modes: the
phase of Zx'y' for TE and of -Zy'x' for TM (45 degrees over a uniform
earth); each program's writer turns them into that program's convention.

Errors: a VAR of the file is the variance of the complex element, so each
of its real and imaginary parts has sigma_Z = sqrt(VAR / 2).  With the
relative error r = sigma_Z / |Z|, the apparent resistivity has the
relative error 2 r and the phase the error r radians.  The floor of Z is a
floor of r; the tipper's floor is absolute.
"""
from __future__ import annotations

import math
from dataclasses import dataclass

import numpy as np

TE, TM = "TE", "TM"
MODES = (TE, TM)


def rotation(angle_deg: float) -> np.ndarray:
    a = math.radians(angle_deg)
    c, s = math.cos(a), math.sin(a)
    return np.array([[c, s], [-s, c]])


def rotate_z(z: np.ndarray, z_var: np.ndarray, angle_deg: float) -> tuple[np.ndarray, np.ndarray]:
    """Impedance (nf, 2, 2) and its element variances in axes turned by
    angle_deg clockwise.  The variances assume independent elements."""
    r = rotation(angle_deg)
    zr = np.einsum("ik,fkl,jl->fij", r, z, r)
    r2 = r * r
    vr = np.einsum("ik,fkl,jl->fij", r2, z_var, r2)
    return zr, vr


def rotate_tipper(t: np.ndarray, t_var: np.ndarray, angle_deg: float) -> tuple[np.ndarray, np.ndarray]:
    """Tipper (nf, 2) [Tx, Ty] and its variances in turned axes."""
    r = rotation(angle_deg)
    return t @ r.T, t_var @ (r * r).T


def mode_element(z_rot: np.ndarray, mode: str) -> np.ndarray:
    """TE = Zx'y', TM = Zy'x' of rotated impedances (..., 2, 2)."""
    return z_rot[..., 0, 1] if mode == TE else z_rot[..., 1, 0]


def apparent_resistivity(z: np.ndarray, period: np.ndarray) -> np.ndarray:
    """ohm-m from Z in (mV/km)/nT: 0.2 T |Z|^2."""
    return 0.2 * np.asarray(period) * np.abs(z) ** 2


def phase_deg(z: np.ndarray, mode: str) -> np.ndarray:
    """First-quadrant phase in degrees: arg Z (TE), arg(-Z) (TM)."""
    w = z if mode == TE else -z
    return np.degrees(np.arctan2(w.imag, w.real))


def relative_error(z: np.ndarray, var: np.ndarray) -> np.ndarray:
    """sigma_Z / |Z| with sigma_Z = sqrt(VAR / 2); NaN where undefined."""
    with np.errstate(divide="ignore", invalid="ignore"):
        return np.sqrt(np.asarray(var) / 2.0) / np.abs(z)


def floored(rel: np.ndarray, floor: float) -> np.ndarray:
    """Relative Z error raised to the floor."""
    return np.maximum(rel, floor)


def rho_relative_error(rel):
    """Relative error of the apparent resistivity from that of Z."""
    return 2.0 * np.asarray(rel)


def phase_error_rad(rel):
    """Phase error in radians from the relative error of Z."""
    return np.asarray(rel)


def tipper_sigma(t_var: np.ndarray, floor: float) -> np.ndarray:
    """Per-component sigma of a tipper element, raised to the absolute floor."""
    return np.maximum(np.sqrt(np.asarray(t_var) / 2.0), floor)


# An impedance (tipper) with an element missing cannot be rotated; it is used
# without rotation when its axes lie within this angle of the profile frame
# (or a quarter turn from it).  For a 2D earth the element then taken mixes
# in sin^2(5 deg) = 0.8 % of the difference of the two modes.
UNROTATED_TOLERANCE = 5.0
CANNOT_ROTATE = (f"an element missing: the tensor cannot be rotated, and its axes lie more than "
                 f"{UNROTATED_TOLERANCE:g} deg from the strike")


@dataclass
class FrameData:
    """One site's responses in the profile frame, at its own periods
    (ascending): TE and TM impedance elements with their unfloored
    relative errors, and the tipper element Ty' with its per-component
    sigma (None when the site has no tipper).  z_unturned (t_unturned)
    marks the periods whose incomplete tensor could not be brought into
    the frame; z_three_d those whose impedance --drop-3d left out."""

    name: str
    period: np.ndarray
    z: dict            # mode -> complex (nf,)
    rel: dict          # mode -> relative error of Z (nf,), NaN where the file gives none
    ty: np.ndarray | None = None
    ty_sigma: np.ndarray | None = None
    z_unturned: np.ndarray | None = None
    t_unturned: np.ndarray | None = None
    z_three_d: np.ndarray | None = None


def _axes(angles, n: int) -> np.ndarray:
    return np.zeros(n) if angles is None else np.asarray(angles, dtype=float)


def in_profile_frame(site, angle_deg: float) -> FrameData:
    """Rotates a Site's impedance and tipper by angle_deg (clockwise from
    north, the Site's x axis) and takes the TE, TM and Ty' elements,
    sorted by period.  A frequency whose values are still in turned axes
    (Site.z_axes) is rotated by what remains; an incomplete tensor only
    within UNROTATED_TOLERANCE of a quarter turn, else it is missing."""
    order = np.argsort(site.period)
    n = order.size
    z0 = np.asarray(site.z)[order]
    zr, vr, z_done = turn_axes(z0, np.asarray(site.z_var)[order],
                               angle_deg - _axes(site.z_axes, n)[order], UNROTATED_TOLERANCE)
    zr[~z_done], vr[~z_done] = complex(np.nan, np.nan), np.nan
    z = {m: mode_element(zr, m) for m in MODES}
    rel = {m: relative_error(z[m], mode_element(vr, m)) for m in MODES}
    ty = ty_sigma = t_unturned = None
    if site.tipper is not None:
        t_var = site.tipper_var if site.tipper_var is not None else np.full(site.tipper.shape, np.nan)
        t0 = np.asarray(site.tipper)[order]
        tr, tv, t_done = turn_axes(t0, np.asarray(t_var)[order],
                                   angle_deg - _axes(site.t_axes, n)[order], UNROTATED_TOLERANCE)
        tr[~t_done], tv[~t_done] = complex(np.nan, np.nan), np.nan
        ty, ty_sigma = tr[:, 1], np.sqrt(tv[:, 1] / 2.0)
        t_unturned = ~t_done & np.isfinite(t0).any(axis=1)
    # an empty frequency is missing for that reason, not for want of a rotation
    three_d = None if site.three_d is None else np.asarray(site.three_d, bool)[order]
    return FrameData(site.name, np.asarray(site.period)[order], z, rel, ty, ty_sigma,
                     ~z_done & np.isfinite(z0).any(axis=(1, 2)), t_unturned, three_d)


@dataclass
class ModeData:
    """One mode at the common periods, (nsite, nper): apparent resistivity
    (ohm-m), first-quadrant phase (degrees), floored relative error of Z,
    and whether the datum is present."""

    rho: np.ndarray
    phase: np.ndarray
    rel: np.ndarray
    present: np.ndarray


@dataclass
class TipperData:
    """Ty' at the common periods, (nsite, nper): value, floored sigma of
    each part, presence."""

    value: np.ndarray
    sigma: np.ndarray
    present: np.ndarray


# --- turning axes frequency by frequency ---------------------------------------

def _quarter_matrix(turns: int) -> np.ndarray:
    """rotation(90 * turns) with exact integer entries."""
    c, s = ((1, 0), (0, 1), (-1, 0), (0, -1))[turns % 4]
    return np.array([[c, s], [-s, c]])


def _apply_quarter(values: np.ndarray, r: np.ndarray, sign: bool) -> np.ndarray:
    """R V R^T (a 2x2 tensor) or V R^T (a 2-vector) for an integer rotation
    R, by picking the one non-zero term of each sum, so that a missing
    (NaN) element never spreads to the others.  Variances (sign False) are
    moved without the signs."""
    col = [int(np.flatnonzero(r[i])[0]) for i in range(2)]
    k = [int(r[i, col[i]]) if sign else 1 for i in range(2)]
    if values.ndim == 2:
        return np.array([[k[i] * k[j] * values[col[i], col[j]] for j in range(2)] for i in range(2)])
    return np.array([k[i] * values[col[i]] for i in range(2)])


def quarter_turns(angle_deg: float, tolerance_deg: float) -> int | None:
    """The number of quarter turns within tolerance_deg of the angle, or None."""
    turns = round(angle_deg / 90.0)
    return turns if abs(angle_deg - 90.0 * turns) <= tolerance_deg else None


def turn_axes(values: np.ndarray, variances: np.ndarray, angles_deg: np.ndarray,
              tolerance_deg: float = 0.0) -> tuple[np.ndarray, np.ndarray, np.ndarray]:
    """Impedances (nf, 2, 2) or tippers (nf, 2) and their variances in axes
    turned clockwise by angles_deg[f] at frequency f.

    A complete set of elements is rotated exactly.  An incomplete one (an
    element missing) cannot be: it is taken to the nearest quarter turn
    (elements exchanged, signs changed) when that lies within
    tolerance_deg of the angle, and is otherwise left as it is.  Returns
    the values, the variances and, per frequency, whether it was turned."""
    values, variances = np.array(values, dtype=complex), np.array(variances, dtype=float)
    tensor = values.ndim == 3
    done = np.zeros(values.shape[0], dtype=bool)
    for f, angle in enumerate(np.asarray(angles_deg, dtype=float)):
        if not np.isfinite(angle):
            continue
        complete = bool(np.all(np.isfinite(values[f])))
        turns = quarter_turns(angle, tolerance_deg if not complete else 0.0)
        if turns is not None:
            r = _quarter_matrix(turns)
            values[f] = _apply_quarter(values[f], r, True)
            variances[f] = _apply_quarter(variances[f], r, False)
        elif complete:
            rotate = rotate_z if tensor else rotate_tipper
            v, w = rotate(values[f][None], variances[f][None], float(angle))
            values[f], variances[f] = v[0], w[0]
        else:
            continue
        done[f] = True
    return values, variances, done
