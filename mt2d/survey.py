"""survey.json: what a prepared run folder knows about its sites.

`mt2d prepare` writes one into each program folder; the plots and the EDI
export read it, so that pictures carry site names and positions and
exported EDI files carry the sites' names and coordinates.  A run folder
without it still plots: sites are then named by their number.

Distances are metres along the profile from its origin (the first site's
projection unless an origin was given); the model's horizontal coordinate
is distance - model_left_edge.  Angles are degrees clockwise from grid north
of the projection (EPSG code `epsg`), but for `rotation`: the angle (degrees
clockwise from the EDI files' x axis, geographic north) by which the files'
impedances and tippers were turned into the profile frame.  A survey.json
written before `rotation` was kept gives it from the strike and the
meridian convergence at the sites' mean position, as the preparation
computed it.
"""
from __future__ import annotations

import json
from dataclasses import asdict, dataclass, field
from pathlib import Path

import numpy as np

from mt2d.geo import Projection

FILE_NAME = "survey.json"


@dataclass
class SurveySite:
    name: str
    distance: float          # m along the profile
    offset: float            # m from the line, positive to the left of the profile direction
    lat: float
    lon: float
    elev: float
    column: int              # vqn2di: model column (1-based); kf2d: receiver node column IRC
    station: int             # position of the site in the program's data files (1-based)
    source: str = ""         # the EDI file it came from
    # Indices into Survey.periods of the data interpolated from the site's
    # neighbouring periods, per mode ("te", "tm", "tipper"); absent in
    # folders prepared before it was kept.
    interpolated: dict[str, list[int]] = field(default_factory=dict)
    # The static-shift factors of --static-shift, per mode ("te", "tm"): the
    # factor estimated and the one applied (1 where it was not); empty
    # without the correction.  The data were divided by the applied factor.
    static_shift: dict[str, dict[str, float]] = field(default_factory=dict)


@dataclass
class Survey:
    program: str             # "vqn2di" or "kf2d"
    azimuth: float           # profile direction
    strike: float            # strike the impedances were rotated to (x' axis)
    epsg: int                # projection of the map coordinates
    origin_easting: float    # map coordinates of distance 0
    origin_northing: float
    model_left_edge: float   # distance of the mesh's left edge
    periods: list[float] = field(default_factory=list)  # s, ascending
    sites: list[SurveySite] = field(default_factory=list)
    rotation: float | None = None   # geographic angle of the x' axis (see above)
    # Elevation (m) of the mesh's top when it carries the ground surface (the
    # highest ground; the cells above each column's ground are air); None for
    # a flat surface, whose elevation the mesh does not know.
    model_top_elevation: float | None = None

    def frame_rotation(self) -> float:
        """The geographic angle of the profile frame's x' axis."""
        if self.rotation is not None:
            return float(self.rotation)
        lat = float(np.mean([s.lat for s in self.sites]))
        lon = float(np.mean([s.lon for s in self.sites]))
        return self.strike - Projection(self.epsg).true_north_azimuth(lat, lon)

    def save(self, folder: Path) -> Path:
        path = Path(folder) / FILE_NAME
        path.write_text(json.dumps(asdict(self), indent=1) + "\n")
        return path

    @staticmethod
    def load(folder: Path) -> "Survey | None":
        path = Path(folder) / FILE_NAME
        if not path.exists():
            return None
        raw = json.loads(path.read_text())
        sites = [SurveySite(**s) for s in raw.pop("sites", [])]
        return Survey(**raw, sites=sites)
