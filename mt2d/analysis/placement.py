"""Where the sites lie: UTM positions, the profile through them and each
site's distance along it, and the grid azimuth of true north (to draw
geographic angles on the map)."""
from __future__ import annotations

from dataclasses import dataclass

import numpy as np

from mt2d.geo import Projection
from mt2d.profile import Profile, fit_profile


@dataclass
class Placement:
    proj: Projection
    profile: Profile
    easting: np.ndarray       # m
    northing: np.ndarray
    distance: np.ndarray      # m along the profile
    offset: np.ndarray        # m, positive left of it
    north_grid: float         # grid azimuth of true north at the sites' centre

    def to_grid(self, geographic_deg):
        """Grid azimuths of geographic azimuths."""
        return np.asarray(geographic_deg, float) + self.north_grid

    @property
    def profile_geographic(self) -> float:
        return (self.profile.azimuth - self.north_grid) % 360.0

    def site_dict(self, j: int) -> dict:
        return {"easting": round(float(self.easting[j]), 1), "northing": round(float(self.northing[j]), 1),
                "distance": round(float(self.distance[j]), 1), "offset": round(float(self.offset[j]), 1)}


def place(lat, lon, azimuth: float | None = None) -> Placement:
    lat, lon = np.asarray(lat, float), np.asarray(lon, float)
    proj = Projection.for_sites(lat, lon)
    e, n = proj.to_map(lat, lon)
    prof = fit_profile(e, n, azimuth)
    dist, off = prof.place(e, n)
    return Placement(proj, prof, e, n, dist, off,
                     proj.true_north_azimuth(float(np.mean(lat)), float(np.mean(lon))))
