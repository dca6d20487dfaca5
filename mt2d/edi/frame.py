"""The frame of an EDI file's numbers and what the reader does to reach the
Site's: x = geographic north, y = east, time dependence exp(+iwt).

ZROT (TROT) gives, per frequency, the angle in degrees clockwise from
north of the x axis of the impedances (tippers) as written.  The reader
turns them back to north/east frequency by frequency: Z = R^T Z' R and
T = T' R with R = rotation(angle).  An impedance with a missing element
cannot be rotated: it is turned back only by whole quarter turns (its
elements exchanged); otherwise it stays in the file's axes, and the
Site's z_axes (t_axes) keep the angle for the profile frame to deal with.

A file that states geographic axes for its transfer functions
(COORDINATE_SYSTEM=geographic in >HEAD, or transfer_function.coordinate_system
= geographic in >INFO, as MTpy writes) holds north/east values already; its
ZROT then records the rotation applied from the measurement axes and is
not applied again.

A file that states exp(-iwt) has its impedances and tippers conjugated.
"""
from __future__ import annotations

import re
from dataclasses import dataclass, field

import numpy as np

from mt2d.impedance import turn_axes

_TF_SYSTEM = re.compile(r"transfer[_\s]*function\.coordinate[_\s]*system\s*[:=]\s*(\S+)", re.IGNORECASE)


def stated_axes(head: dict, sections) -> str | None:
    """Where the file states that its transfer functions are in geographic
    axes ('>HEAD COORDINATE_SYSTEM=geographic'), else None."""
    system = head.get("COORDINATE_SYSTEM")
    if system and system[0].strip().strip("\"'").lower() == "geographic":
        return f"COORDINATE_SYSTEM={system[0]} in >HEAD"
    for section in sections:
        if section.name != "INFO":
            continue
        for line, text in section.body:
            match = _TF_SYSTEM.search(text)
            if match and match.group(1).strip("\"'").lower() == "geographic":
                return f"{match.group(0).strip()} in >INFO line {line}"
    return None


@dataclass
class Turned:
    """What turning one kind of data (impedance or tipper) back did."""
    values: np.ndarray
    variances: np.ndarray
    axes: np.ndarray            # (nf,) degrees: 0 where turned back, else the file's angle
    applied: list[str] = field(default_factory=list)


def _angle_text(angles: np.ndarray) -> str:
    known = angles[np.isfinite(angles)]
    if known.size == angles.size and np.ptp(known) == 0:
        return f"{known[0]:g} degrees"
    return f"{known.min():g} to {known.max():g} degrees"


def turn_back(name: str, values, variances, angles, geographic: str | None) -> Turned:
    """Values given in axes turned by `angles` (the file's ZROT or TROT,
    None when the file has none) turned back to north/east."""
    nf = values.shape[0]
    zero = np.zeros(nf)
    if angles is None:
        return Turned(values, variances, zero)
    known = angles[np.isfinite(angles)]
    if known.size == 0 or not np.any(np.mod(known, 360.0) != 0.0):
        return Turned(values, variances, zero)
    if geographic:
        return Turned(values, variances, zero,
                      [f"{name} {_angle_text(angles)} not applied: the file states geographic axes "
                       f"({geographic}), taken as the rotation already made"])
    # A missing angle is taken as 0: the values are read as north/east.
    angles = np.where(np.isfinite(angles), angles, 0.0)
    turned, turned_var, done = turn_axes(values, variances, -angles)
    axes = np.where(done, 0.0, angles)
    applied = [f"{name} {_angle_text(angles)} turned back to north/east"]
    left = int(np.sum(~done))
    if left:
        applied.append(f"{name}: {left} of {nf} frequencies with an element missing cannot be "
                       "turned back; kept in the file's axes")
    return Turned(turned, turned_var, axes, applied)


def conjugated(convention: str, z, tipper) -> tuple[np.ndarray, np.ndarray | None, list[str]]:
    """Z and the tipper in exp(+iwt), and what was done."""
    if convention != "exp(-iwt)":
        return z, tipper, []
    return (np.conj(z), None if tipper is None else np.conj(tipper),
            ["exp(-iwt) values conjugated to exp(+iwt)"])


def recorded_hz(sections) -> bool | None:
    """Whether >=DEFINEMEAS lists an Hz channel; None when it lists no
    channels at all."""
    types = [s.options.get("CHTYPE", "").upper() for s in sections if s.name in ("HMEAS", "EMEAS")]
    if not types:
        return None
    return "HZ" in types


def tipper_placeholders(tipper, tipper_var) -> np.ndarray:
    """Per frequency: both elements zero with zero variance, the mark some
    writers leave where no Hz channel was recorded."""
    zero = (tipper == 0) & (tipper_var == 0)
    return zero.all(axis=1)
