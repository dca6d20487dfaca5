"""A straight profile through the sites and the sites' places on it.

The line is the principal axis of the sites' map positions (total least
squares: it minimises the sum of squared perpendicular offsets), or has a
given azimuth.  Its direction is the one with azimuth in [0, 180) unless
an azimuth is given, so that the same sites give the same direction in any
order.  Without a given origin the line passes through the sites' centroid
and distance 0 is the projection of the site nearest the line's start;
with a given origin the line passes through that point, which is distance 0.

Distances are metres along the direction; offsets are metres from the line,
positive to the left of the direction.  All angles are degrees clockwise
from grid north of the projection.
"""
from __future__ import annotations

import math
from dataclasses import dataclass

import numpy as np

from mt2d.errors import Mt2dError


@dataclass(frozen=True)
class Profile:
    azimuth: float          # degrees clockwise from grid north, direction of increasing distance
    origin_e: float         # map coordinates of distance 0, on the line
    origin_n: float

    @property
    def direction(self) -> np.ndarray:
        a = math.radians(self.azimuth)
        return np.array([math.sin(a), math.cos(a)])

    @property
    def left(self) -> np.ndarray:
        """Unit vector to the left of the direction (90 degrees anticlockwise)."""
        d = self.direction
        return np.array([-d[1], d[0]])

    def place(self, easting, northing) -> tuple[np.ndarray, np.ndarray]:
        """Distance along the line and signed offset of map positions."""
        de = np.asarray(easting, dtype=float) - self.origin_e
        dn = np.asarray(northing, dtype=float) - self.origin_n
        d, l = self.direction, self.left
        return de * d[0] + dn * d[1], de * l[0] + dn * l[1]

    def point(self, distance) -> tuple[np.ndarray, np.ndarray]:
        """Map coordinates of points on the line."""
        s = np.asarray(distance, dtype=float)
        d = self.direction
        return self.origin_e + s * d[0], self.origin_n + s * d[1]


def principal_azimuth(easting, northing) -> float:
    """Azimuth in [0, 180) of the principal axis of the positions."""
    xy = np.column_stack([np.asarray(easting, float), np.asarray(northing, float)])
    if len(xy) < 2:
        raise Mt2dError("a profile needs at least two sites")
    centred = xy - xy.mean(axis=0)
    _, s, vt = np.linalg.svd(centred, full_matrices=False)
    if s[0] == 0.0:
        raise Mt2dError("all sites lie at the same position: no profile direction")
    de, dn = vt[0]
    return math.degrees(math.atan2(de, dn)) % 180.0


def fit_profile(easting, northing, azimuth: float | None = None,
                origin: tuple[float, float] | None = None) -> Profile:
    """The profile of the sites: fitted or given azimuth, given origin or
    the start of the sites' projections."""
    e = np.asarray(easting, float)
    n = np.asarray(northing, float)
    if azimuth is None:
        az = principal_azimuth(e, n)
    else:
        if not (0.0 <= azimuth < 360.0) or not math.isfinite(azimuth):
            raise Mt2dError(f"azimuth {azimuth:g} lies outside 0..360 degrees")
        az = float(azimuth)
    if origin is not None:
        return Profile(az, float(origin[0]), float(origin[1]))
    through = Profile(az, float(e.mean()), float(n.mean()))
    dist, _ = through.place(e, n)
    oe, on = through.point(dist.min())
    return Profile(az, float(oe), float(on))


def length(distance) -> float:
    d = np.asarray(distance, float)
    return float(d.max() - d.min()) if d.size else 0.0


def offset_warnings(names, offset, limit: float) -> list[str]:
    """One line per site farther than `limit` metres from the line."""
    return [f"site {name} lies {abs(o):.0f} m {'left' if o > 0 else 'right'} of the profile "
            f"(more than {limit:.0f} m)"
            for name, o in zip(names, offset) if abs(o) > limit]


MAX_LENGTH = 1000e3      # m: longer lines are not one survey profile


def check_one_profile(names, distance, offset) -> None:
    """Refuses sites that cannot form one profile: a line longer than
    MAX_LENGTH, or a site farther from it than half its length."""
    span = length(distance)
    if span > MAX_LENGTH:
        raise Mt2dError(f"the sites span {span / 1000:.0f} km along the fitted line (more than "
                        f"{MAX_LENGTH / 1000:.0f} km): they cannot form one profile; choose one survey's "
                        "sites (--sites)")
    off = np.abs(np.asarray(offset, float))
    far = [(n, o) for n, o in zip(names, off) if o > span / 2]
    if far:
        raise Mt2dError(f"{len(far)} site(s) lie farther from the line than half its length "
                        f"({span / 2000:.1f} km), so the sites cannot form one profile: " +
                        ", ".join(f"{n} {o / 1000:.1f} km" for n, o in far))
