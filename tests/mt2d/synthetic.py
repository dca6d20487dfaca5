"""Test-only synthetic surveys: Site records of known positions and
impedances, as an EDI file would hold them.

Sites lie on a line of known grid azimuth in a known UTM zone; their
lat/lon come from pyproj.  The impedance in the strike frame is
[[0, Z_TE], [-Z_TM, 0]] from the analytic layered earth (layered1d), and is
turned into the file frame (x north, y east) by the strike's geographic
angle; the tipper [0, Ty'] likewise.  Seeded Gaussian noise of a given
relative sigma per real and imaginary part is added, and the variances
say so (VAR = 2 sigma^2).
"""
import math
from dataclasses import dataclass

import numpy as np
from pyproj import Proj, Transformer

import layered1d
from mt2d.site import Site


@dataclass
class Line:
    epsg: int = 32753
    start_e: float = 600000.0
    start_n: float = 7850000.0
    azimuth: float = 120.0          # grid degrees
    distances: tuple = (0.0, 3000.0, 6000.0, 9000.0, 12000.0, 15000.0)
    offsets: tuple = None           # m to the left of the line, per site

    def positions(self):
        a = math.radians(self.azimuth)
        d = np.asarray(self.distances, float)
        o = np.zeros_like(d) if self.offsets is None else np.asarray(self.offsets, float)
        e = self.start_e + d * math.sin(a) - o * math.cos(a)
        n = self.start_n + d * math.cos(a) + o * math.sin(a)
        lon, lat = Transformer.from_crs(f"EPSG:{self.epsg}", "EPSG:4326", always_xy=True).transform(e, n)
        return e, n, np.asarray(lat), np.asarray(lon)


def geographic_angle(line: Line, grid_angle: float, lat: float, lon: float) -> float:
    """A grid angle as a geographic one.  pyproj's meridian convergence is
    minus the grid azimuth of true north, so geographic = grid + it."""
    conv = Proj(f"EPSG:{line.epsg}").get_factors(lon, lat).meridian_convergence
    return grid_angle + conv


def frame_tensor(z_te, z_tm, ty, angle_deg):
    """File-frame Z (nf,2,2) and T (nf,2) from strike-frame TE, TM and Ty'
    for axes turned by angle_deg from the file's x."""
    a = math.radians(angle_deg)
    r = np.array([[math.cos(a), math.sin(a)], [-math.sin(a), math.cos(a)]])
    zp = np.zeros((len(z_te), 2, 2), complex)
    zp[:, 0, 1] = z_te
    zp[:, 1, 0] = -z_tm
    z = np.einsum("ki,fkl,lj->fij", r, zp, r)        # R^T Z' R
    tp = np.zeros((len(z_te), 2), complex)
    tp[:, 1] = ty
    return z, tp @ r


def make_sites(line: Line, periods, te_layers, tm_layers=None, ty=0.0, strike_grid=None,
               noise=0.0, seed=1, names=None):
    """Sites of the line; te_layers/tm_layers are (rho, thickness) of the
    layered earths behind TE and TM (TM defaults to TE)."""
    tm_layers = tm_layers or te_layers
    e, n, lat, lon = line.positions()
    strike_grid = (line.azimuth - 90.0) % 360.0 if strike_grid is None else strike_grid
    rng = np.random.default_rng(seed)
    periods = np.asarray(periods, float)
    z_te = layered1d.impedance(*te_layers, periods)
    z_tm = layered1d.impedance(*tm_layers, periods)
    t_y = np.full(len(periods), ty, complex)
    sites = []
    for i in range(len(e)):
        angle = geographic_angle(line, strike_grid, lat[i], lon[i])
        z, t = frame_tensor(z_te, z_tm, t_y, angle)
        # One sigma for every element keeps the rotated elements' sigma the same.
        scale = np.minimum(np.abs(z_te), np.abs(z_tm))[:, None, None] * np.ones(z.shape)
        sigma = max(noise, 1e-4) * scale
        if noise > 0:
            z = z + sigma * (rng.standard_normal(z.shape) + 1j * rng.standard_normal(z.shape))
        var = 2 * sigma ** 2
        t_sigma = 0.01
        tvar = np.full(t.shape, 2 * t_sigma ** 2)
        name = names[i] if names else f"SY{i + 1:02d}"
        sites.append(Site(name=name, lat=float(lat[i]), lon=float(lon[i]), elev=100.0,
                          freq=1.0 / periods[::-1], z=z[::-1], z_var=var[::-1],
                          tipper=t[::-1], tipper_var=tvar[::-1], source=f"{name}.edi"))
    return sites
