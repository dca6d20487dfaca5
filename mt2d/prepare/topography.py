"""The ground surface of the prepared meshes, from the sites' elevations.

The surface runs through the sites' EDI elevations, linearly between
neighbouring sites and flat beyond the outermost ones, and is sampled at
the centre of every column.  The rows of the flat mesh (which start at the
lowest ground of the line) get a band of rows above them, from the lowest
ground up to the highest: every column's ground is the band boundary
nearest its elevation, so the surface is a staircase whose steps are whole
band rows.  Each site stands on a level stretch of three columns (its own
and the two beside it), away from the corners of the staircase.  The cells
above the ground are air: kf2d's code 0 and vqn2di's rows above each
column's surface row `itop`.

The band rows are half as thick as the first row of the flat mesh: a site
above the lowest ground has air, not earth, in the layered reference of
kf2d's edge column, so its whole field decays within the ground rows below
it and kf2d's three-point vertical derivative needs them thin (rows of a
fifth of the shortest skin depth put the TM phase 2 degrees low at the
shortest period, a tenth half a degree).  The first row of the flat mesh
is divided into rows of the band's thickness too: vqn2di's TM response at a
site takes the mass of its control volume as a quarter of the rows above
and below it together, which is the half row below it only where the two
are alike (a site on the lowest ground came out 4 % low at the shortest
period under band rows of half the first row).

A step of the staircase is a corner that kf2d's elements must resolve: next
to it the current leaves or enters the higher ground within about a row's
height, and an element column some ten rows wide there cannot follow it (on
a summit one row above its shoulders, kf2d's TM apparent resistivity came
out 12-14 % low at every period).  kf2d's mesh therefore gets node columns
one and three band rows from the edge of every column whose ground is higher
than its neighbour's (vqn2di's finite differences need none).  Both programs then
put their sites on the ground themselves (kf2d's receiver on the top
ground node of its column, vqn2di's station at the top of row `itop`).

No site stands one band row above the ground of the first column (see
off_the_first_step).

The band has at most MAX_BAND_ROWS rows: over a larger relief its rows are
as thick as the first row, or thicker still (relief / MAX_BAND_ROWS), and
the summary says so.
"""
from __future__ import annotations

import math
from dataclasses import dataclass, replace

import numpy as np

from mt2d.mesh import Mesh

MAX_BAND_ROWS = 40
BAND_OF_FIRST_ROW = 0.5      # band row thickness / first row of the flat mesh


@dataclass(frozen=True)
class Surface:
    """How the prepared meshes carry the ground surface."""
    on: bool                   # topography in the meshes
    why: str                   # one line for the summary
    relief: float = 0.0        # m, highest minus lowest site elevation
    top: float = 0.0           # elevation (m) of the mesh's top, the highest ground
    band_row: float = 0.0      # thickness (m) of the band rows


def site_relief(elev) -> float:
    e = np.asarray(elev, float)
    e = e[np.isfinite(e)]
    return float(e.max() - e.min()) if e.size else 0.0


def ground_elevation(dist, elev, x) -> np.ndarray:
    """The surface at profile distances x: linear between the sites with an
    elevation, flat beyond the outermost of them."""
    dist, elev = np.asarray(dist, float), np.asarray(elev, float)
    ok = np.isfinite(elev)
    order = np.argsort(dist[ok])
    return np.interp(np.asarray(x, float), dist[ok][order], elev[ok][order])


def choose(elev, first_row: float, flat: bool) -> Surface:
    """On when the relief along the line exceeds the first row, unless
    --flat asks for the flat surface."""
    relief = site_relief(elev)
    known = int(np.isfinite(np.asarray(elev, float)).sum())
    if flat:
        return Surface(False, f"surface taken flat (--flat); site relief {relief:.0f} m", relief)
    if known < 1:
        return Surface(False, "surface taken flat: no site gives an elevation")
    if relief <= first_row:
        return Surface(False, f"surface taken flat: the site relief ({relief:.0f} m) is within "
                              f"the first row ({first_row:.0f} m)", relief)
    thin = BAND_OF_FIRST_ROW * first_row
    least = max(thin, relief / MAX_BAND_ROWS)
    # A whole number of band rows in the first row, so that it can be divided
    # into rows of the band's thickness (see split_first_row).
    band = first_row / math.floor(first_row / least + 1e-9) if least <= first_row else least
    e = np.asarray(elev, float)
    why = (f"topography from the EDI elevations: relief {relief:.0f} m "
           f"({np.nanmin(e):.0f} .. {np.nanmax(e):.0f} m), ground in steps of {band:.1f} m")
    if band > thin:
        why += (f" (more than half the first row, {first_row:.1f} m: at most {MAX_BAND_ROWS} "
                f"rows of relief)")
    return Surface(True, why, relief, float(np.nanmax(e)), band)


def apply(mesh: Mesh, dist, elev, surface: Surface) -> Mesh:
    """The mesh with the band of relief rows on top and the air rows of
    every column; the flat mesh itself when the surface is off."""
    if not surface.on:
        return mesh
    ground = ground_elevation(dist, elev, mesh.column_centres())
    level = (surface.top - ground) / surface.band_row   # air rows, unrounded
    air = np.rint(level).astype(int)
    air = level_sites(off_the_first_step(air, level, mesh.site_columns), mesh.site_columns)
    nband = int(air.max())
    dz = np.concatenate([np.full(nband, surface.band_row), split_first_row(mesh.dz, surface.band_row)])
    return replace(mesh, dz=dz, air_rows=air, kf2d_extra_cuts=step_cuts(air, mesh.dy, surface.band_row))


def split_first_row(dz: np.ndarray, row: float) -> np.ndarray:
    """The rows with the first one divided into equal rows about `row`
    thick (none when it is not thicker)."""
    n = max(1, int(round(dz[0] / row)))
    return np.concatenate([np.full(n, dz[0] / n), dz[1:]])


def step_cuts(air: np.ndarray, dy: np.ndarray, row: float) -> tuple[tuple[float, ...], ...]:
    """kf2d's further node columns in each column (fractions of its width):
    at one and three rows' thickness `row` from a side whose neighbour has
    more air rows (a step down), those within the column's half width."""
    out = []
    for i, w in enumerate(dy):
        cuts = []
        for k, left in ((i - 1, True), (i + 1, False)):
            if 0 <= k < len(air) and air[k] > air[i]:
                cuts += [d / w if left else 1.0 - d / w for d in (row, 3.0 * row) if d <= w / 2]
        out.append(tuple(sorted(cuts)))
    return tuple(out)


def off_the_first_step(air: np.ndarray, level: np.ndarray, site_columns) -> np.ndarray:
    """No site one row above the ground of the first column: that column's
    layering is kf2d's reference, and at a receiver one row above its ground
    kf2d takes the vertical derivative in the two-point form (its three
    points would span the reference's surface), which is first order (5 %
    in apparent resistivity at the shortest period under rows of a tenth of
    its skin depth).  Such a site goes one row down onto that ground or one
    up, whichever is nearer its elevation."""
    air = np.array(air)
    edge = air[0]
    for c in set(int(c) for c in site_columns):
        if air[c] == edge - 1:
            air[c] = edge if level[c] >= edge - 1 or edge < 2 else edge - 2
    return air


def level_sites(air: np.ndarray, site_columns) -> np.ndarray:
    """Every site on a level stretch of three columns: the columns beside a
    site's column (unless they hold a site themselves) take its ground.  A
    corner of the staircase next to a receiver would otherwise distort the
    TM fields there, differently in the two programs."""
    air = np.array(air)
    sites = set(int(c) for c in site_columns)
    for c in sorted(sites):
        for k in (c - 1, c + 1):
            if 0 <= k < len(air) and k not in sites:
                air[k] = air[c]
    return air


def cell_rho(mesh: Mesh, rho_at) -> np.ndarray:
    """Resistivity of every cell (nz x ny) from rho_at(depth below the
    ground) at the cell's centre; NaN for air."""
    tops = mesh.row_tops()
    centres = tops + mesh.dz / 2
    air = mesh.air_rows if mesh.air_rows is not None else np.zeros(mesh.ny, int)
    out = np.full((mesh.nz, mesh.ny), np.nan)
    for i in range(mesh.ny):
        ground = tops[air[i]] if air[i] < mesh.nz else np.inf
        below = np.arange(mesh.nz) >= air[i]
        out[below, i] = rho_at(centres[below] - ground)
    return out


def row_keys(cells: np.ndarray) -> np.ndarray:
    """One number per row that changes wherever any cell of the row does
    (air included): the rows as kf2d's row planning compares them."""
    filled = np.where(np.isnan(cells), -1.0, cells)
    _, keys = np.unique(filled, axis=0, return_inverse=True)
    return np.asarray(keys).reshape(-1).astype(float)


@dataclass
class Shaped:
    """The mesh and starting model of both programs with their surface."""
    surface: Surface
    mesh: Mesh
    cells: np.ndarray          # (nz, ny) resistivities, NaN for air
    row_keys: np.ndarray       # per row, for kf2d's row planning
    band_depth: float          # m of relief rows above the flat mesh's rows


def shape(mesh: Mesh, dist, elev, rho_at, flat: bool) -> Shaped:
    """The flat mesh with the sites' surface (or flat, see choose), and the
    starting model rho_at(depth below the ground) in its cells."""
    surface = choose(elev, float(mesh.dz[0]), flat)
    shaped = apply(mesh, dist, elev, surface)
    cells = cell_rho(shaped, rho_at)
    band = float(shaped.air_rows.max() * surface.band_row) if surface.on else 0.0
    return Shaped(surface, shaped, cells, row_keys(cells), band)
