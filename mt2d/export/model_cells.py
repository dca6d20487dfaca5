"""A section as georeferenced cells: every ground face (vqn2di cell, kf2d
sub-triangle) with its corners and centre in the survey's UTM frame.

survey.json gives the frame: the projection (EPSG code), the map position
of distance 0 and the profile's azimuth (clockwise from grid north), so
that a distance d along the profile lies at easting E0 + d sin(az),
northing N0 + d cos(az).  Elevations hang from the ground: the sites' EDI
elevations, interpolated linearly between the sites and held flat beyond
the ends, give the ground's elevation g(d); a point at depth z of the mesh
under a column whose ground begins at depth zg lies at the elevation
g(d) - (z - zg), and z - zg is its depth below ground.  With a flat mesh
this hangs the section from the sites' ground; with a mesh that carries
the topography it is the mesh's own relief.
"""
from __future__ import annotations

import math
from dataclasses import dataclass
from pathlib import Path

import numpy as np

from mt2d.errors import Mt2dError
from mt2d.geo import Projection
from mt2d.plots.geometry import polygons
from mt2d.runs.common import GROUND, Section
from mt2d.survey import Survey


@dataclass
class Cells:
    """Per ground face: corners (list of (n, 3) arrays: easting, northing,
    elevation), the values at its centre, and the size of the mesh cell
    it is (vqn2di) or belongs to (kf2d's four sub-triangles of an element)."""
    corners: list[np.ndarray]
    distance: np.ndarray              # along the profile, m
    width: np.ndarray                 # m, along the profile
    height: np.ndarray                # m
    easting: np.ndarray
    northing: np.ndarray
    latitude: np.ndarray
    longitude: np.ndarray
    elevation: np.ndarray
    depth: np.ndarray                 # below ground, m
    log10_rho: np.ndarray
    sensitivity: np.ndarray | None
    epsg: int
    title: str


def ground_top(section: Section) -> np.ndarray:
    """Per column of the section, the depth (m) where its ground begins."""
    ground = section.material == GROUND
    if ground.ndim == 3:
        ground = ground.any(axis=2)
    first = np.argmax(ground, axis=0)
    first[~ground.any(axis=0)] = 0
    return section.z_edges[first]


def georeferenced(section: Section, survey: Survey, folder: Path, keep: np.ndarray | None = None) -> Cells:
    """The ground faces of the section (those where `keep` holds, shaped
    like its values, when given) placed in the survey's frame."""
    if not survey.sites:
        raise Mt2dError(f"{folder / 'survey.json'}: no sites: cannot place the section")
    d = np.array([s.distance for s in survey.sites])
    order = np.argsort(d)
    elev = np.array([s.elev for s in survey.sites])[order]
    d = d[order]
    zg = ground_top(section)
    where = np.isfinite(section.log10_rho) & (section.material == GROUND)
    if keep is not None:
        where &= keep
    faces = polygons(section, where)
    rows, columns = np.nonzero(where)[:2]
    az = math.radians(survey.azimuth)

    def place(x, z, col):
        e = survey.origin_easting + x * math.sin(az)
        n = survey.origin_northing + x * math.cos(az)
        return e, n, np.interp(x, d, elev) - (z - zg[col])

    corners = []
    centres = np.array([f.mean(axis=0) for f in faces]).reshape(-1, 2)
    for face, col in zip(faces, columns):
        e, n, h = place(face[:, 0], face[:, 1], col)
        corners.append(np.column_stack([e, n, h]))
    e, n, h = place(centres[:, 0], centres[:, 1], columns)
    lat, lon = Projection(survey.epsg).to_geo(e, n)
    sens = section.sensitivity[where] if section.sensitivity is not None else None
    return Cells(corners, centres[:, 0], np.diff(section.x_edges)[columns], np.diff(section.z_edges)[rows],
                 e, n, lat, lon, h, centres[:, 1] - zg[columns], section.log10_rho[where], sens, survey.epsg,
                 section.title)


# (column, unit in its name, format) of model.csv
CSV_COLUMNS = (("distance_m", "%.2f"), ("easting_m", "%.2f"), ("northing_m", "%.2f"),
               ("latitude_deg", "%.7f"), ("longitude_deg", "%.7f"), ("elevation_m", "%.2f"),
               ("depth_below_ground_m", "%.2f"), ("width_m", "%.2f"), ("height_m", "%.2f"),
               ("resistivity_ohm_m", "%.6g"), ("log10_resistivity_ohm_m", "%.4f"))
SENSITIVITY_COLUMN = ("sensitivity_per_m2", "%.5e")


def write_csv(cells: Cells, path: Path) -> Path:
    """One line per face: its centre along the profile and on the map, its
    elevation and depth below the ground, the size of its mesh cell, its
    resistivity, and its sensitivity when the run wrote one; the header
    names each column with its unit."""
    columns = list(CSV_COLUMNS) + ([SENSITIVITY_COLUMN] if cells.sensitivity is not None else [])
    cols = [cells.distance, cells.easting, cells.northing, cells.latitude, cells.longitude, cells.elevation,
            cells.depth, cells.width, cells.height, 10.0 ** cells.log10_rho, cells.log10_rho]
    if cells.sensitivity is not None:
        cols.append(cells.sensitivity)
    head = [name for name, _ in columns]
    fmts = [fmt for _, fmt in columns]
    table = np.column_stack(cols) if cols[0].size else np.zeros((0, len(cols)))
    np.savetxt(path, table, fmt=fmts, delimiter=",", header=",".join(head), comments="")
    return Path(path)


VTK_TRIANGLE, VTK_QUAD = 5, 9


def write_vtk(cells: Cells, path: Path) -> Path:
    """Legacy VTK text file: an unstructured grid of the faces (triangles or
    quads, each with its own corners, m), cell data log10_resistivity,
    depth_below_ground and, when present, sensitivity."""
    points = np.concatenate(cells.corners) if cells.corners else np.zeros((0, 3))
    lines = ["# vtk DataFile Version 3.0",
             f"mt2d section {cells.title[:120]}; EPSG:{cells.epsg} easting, northing, elevation (m)",
             "ASCII", "DATASET UNSTRUCTURED_GRID", f"POINTS {len(points)} double"]
    lines += [f"{x:.3f} {y:.3f} {z:.3f}" for x, y, z in points]
    sizes = [len(c) for c in cells.corners]
    lines.append(f"CELLS {len(sizes)} {sum(sizes) + len(sizes)}")
    start = 0
    for n in sizes:
        lines.append(" ".join(map(str, [n, *range(start, start + n)])))
        start += n
    lines.append(f"CELL_TYPES {len(sizes)}")
    lines += [str(VTK_TRIANGLE if n == 3 else VTK_QUAD) for n in sizes]
    lines.append(f"CELL_DATA {len(sizes)}")
    scalars = [("log10_resistivity", cells.log10_rho), ("depth_below_ground", cells.depth)]
    if cells.sensitivity is not None:
        scalars.append(("sensitivity", np.nan_to_num(cells.sensitivity, nan=0.0)))
    for name, values in scalars:
        lines += [f"SCALARS {name} double 1", "LOOKUP_TABLE default"]
        lines += [f"{v:.6g}" for v in values]
    Path(path).write_text("\n".join(lines) + "\n")
    return Path(path)
