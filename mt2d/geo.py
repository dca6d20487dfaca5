"""Map projection of site positions: latitude and longitude to UTM.

The zone is chosen from the sites' mean position (EPSG 326zz north of the
equator, 327zz south of it), so that one survey is projected in one zone
even when it straddles a zone boundary.  Angles in map coordinates are
measured clockwise from grid north; `true_north_azimuth` gives the grid
azimuth of true north at a point (the meridian convergence), which turns a
grid angle into the geographic angle of the EDI frame (x = north).
"""
from __future__ import annotations

import math
from dataclasses import dataclass

import numpy as np
from pyproj import Transformer

from mt2d.errors import Mt2dError


def utm_epsg(lat: float, lon: float) -> int:
    """EPSG code of the WGS84 UTM zone of a position (degrees)."""
    if not (-80.0 <= lat <= 84.0):
        raise Mt2dError(f"latitude {lat:g} lies outside the UTM zones (80 S to 84 N)")
    lon = (lon + 180.0) % 360.0 - 180.0
    zone = min(int(math.floor((lon + 180.0) / 6.0)) + 1, 60)
    return (32600 if lat >= 0.0 else 32700) + zone


@dataclass(frozen=True)
class Projection:
    """One UTM zone: geographic <-> map coordinates in metres."""

    epsg: int

    @staticmethod
    def for_sites(lat, lon) -> "Projection":
        """The zone of the sites' mean position."""
        lat = np.asarray(lat, dtype=float)
        lon = np.asarray(lon, dtype=float)
        if lat.size == 0:
            raise Mt2dError("no site positions to project")
        # Mean longitude through unit vectors, so that sites on both sides
        # of the 180th meridian average correctly.
        mean_lon = math.degrees(math.atan2(np.mean(np.sin(np.radians(lon))),
                                           np.mean(np.cos(np.radians(lon)))))
        return Projection(utm_epsg(float(np.mean(lat)), mean_lon))

    def _forward(self) -> Transformer:
        return Transformer.from_crs("EPSG:4326", f"EPSG:{self.epsg}", always_xy=True)

    def to_map(self, lat, lon) -> tuple[np.ndarray, np.ndarray]:
        """Easting and northing (m) of positions in degrees."""
        e, n = self._forward().transform(np.asarray(lon, dtype=float), np.asarray(lat, dtype=float))
        return np.asarray(e, dtype=float), np.asarray(n, dtype=float)

    def to_geo(self, easting, northing) -> tuple[np.ndarray, np.ndarray]:
        """Latitude and longitude (degrees) of map positions."""
        back = Transformer.from_crs(f"EPSG:{self.epsg}", "EPSG:4326", always_xy=True)
        lon, lat = back.transform(np.asarray(easting, dtype=float), np.asarray(northing, dtype=float))
        return np.asarray(lat, dtype=float), np.asarray(lon, dtype=float)

    def true_north_azimuth(self, lat: float, lon: float) -> float:
        """Grid azimuth (degrees clockwise from grid north) of true north at
        a position: a direction with geographic azimuth b has the grid
        azimuth b + this value."""
        step = 1.0e-4  # degrees of latitude, about 11 m
        e, n = self.to_map([lat - step, lat + step], [lon, lon])
        return math.degrees(math.atan2(e[1] - e[0], n[1] - n[0]))
