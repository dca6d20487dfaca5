"""Writes the EDI files of the survey example (examples/survey/edi) from the
programs themselves.

The model, a 2D section along a straight line (distances from the first
site, depths below the flat surface):
  - west of the contact at 17 km: a resistive cover, 1000 ohm-m, to depth;
  - a conductor of 5 ohm-m under it, from 6 to 11 km along the line and
    from 1 to 3.5 km deep;
  - east of the contact: 100 ohm-m to depth.
Twelve sites 2.5 km apart (0 .. 27.5 km) on a line of grid azimuth 60
degrees from 31 S 136.5 E (UTM zone 53 S), 16 periods from 0.001 to 100 s.

kf2d's forward run (NEXEC = 1, both modes) on a fine mesh of its own gives
TE, TM and the tipper at every site; mt2d's export turns them into EDI
impedances and tippers in the geographic frame (x north, y east) through a
survey.json written beside the run.  Seeded Gaussian noise is then added:
to every impedance element NOISE times the smaller of |Zx'y'| and |Zy'x'|
per real and imaginary part, to the tipper TIPPER_NOISE; the variances say
so.  The same seed gives the same files.

Usage (make_edi.sh runs it with the Python the build found):
    python3 examples/survey/make_edi.py --bin BUILD/bin [--out DIR] [--seed N]
"""
from __future__ import annotations

import argparse
import math
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np

from mt2d.export.computed_sites import computed_sites
from mt2d.edi.write import write_edi
from mt2d.free_format import num, records
from mt2d.geo import Projection, utm_epsg
from mt2d.impedance import TE, TM, mode_element, rotate_z
from mt2d.kf2d.deck import CODES
from mt2d.kf2d.rows import deck_km
from mt2d.folders import staged
from mt2d.runs import open_run
from mt2d.survey import Survey, SurveySite

HERE = Path(__file__).resolve().parent

# --- the model ------------------------------------------------------------
COVER_RHO, CONDUCTOR_RHO, EAST_RHO = 1000.0, 5.0, 100.0
CONTACT_X = 17000.0                                # m along the line
CONDUCTOR_X = (6000.0, 11000.0)
CONDUCTOR_Z = (1000.0, 3500.0)                     # m deep
N_SITES, SPACING = 12, 2500.0
PERIODS = np.logspace(-3.0, 2.0, 16)               # s
START_LAT, START_LON, AZIMUTH = -31.0, 136.5, 60.0  # first site; grid degrees
NAMES = [f"SV{k + 1:02d}" for k in range(N_SITES)]

# --- the noise and the files -------------------------------------------------
NOISE = 0.02                  # relative to the smaller mode's |Z|, per part
TIPPER_NOISE = 0.01           # absolute, per part
SEED = 1
FILE_DATE = "2025-01-01"      # FILEDATE of every file, so that the files come out the same

# --- the forward mesh ---------------------------------------------------------
CORE = (-2500.0, 30000.0, 250.0)                   # m: core columns from, to, width
PAD_GROWTH, PAD_EXTENT = 1.4, 200000.0             # side padding
ROWS = [10.0] * 5 + [20.0] * 5 + [30.0] * 5 + [50.0] * 4 + [100.0] * 5 + [125.0] * 20   # m: to 1, 3.5 km
ROW_GROWTH, DEPTH = 1.25, 200000.0


def site_distances() -> np.ndarray:
    return SPACING * np.arange(N_SITES)


def padding(width: float) -> list[float]:
    out, total = [], 0.0
    while total < PAD_EXTENT:
        width *= PAD_GROWTH
        out.append(width)
        total += width
    return out


def mesh() -> tuple[np.ndarray, np.ndarray, float]:
    """Column widths, row thicknesses (m) and the distance of the left edge."""
    x0, x1, h = CORE
    core = [h] * int(round((x1 - x0) / h))
    side = padding(h)
    dy = np.array(side[::-1] + core + side)
    dz = list(ROWS)
    while sum(dz) < DEPTH:
        dz.append(dz[-1] * ROW_GROWTH)
    return dy, np.array(dz), x0 - sum(side)


def resistivity(x: float, z: float) -> float:
    """The model at a point (m along the line, m deep)."""
    if x >= CONTACT_X:
        return EAST_RHO
    if CONDUCTOR_X[0] <= x < CONDUCTOR_X[1] and CONDUCTOR_Z[0] <= z < CONDUCTOR_Z[1]:
        return CONDUCTOR_RHO
    return COVER_RHO


def deck(dy, dz, left: float, receivers: list[int]) -> str:
    """kf2d's in2dmt: forward run (NEXEC = 1) of both modes; every element
    takes the model's resistivity at its centre."""
    table = [COVER_RHO, CONDUCTOR_RHO, EAST_RHO]
    xc = left + np.cumsum(dy) - dy / 2
    zc = np.cumsum(dz) - dz / 2
    lines = ["MT2D SURVEY EXAMPLE: CONDUCTOR UNDER RESISTIVE COVER BESIDE A CONTACT",
             f"1 {len(dy) + 1} {len(dz) + 1} {len(table)} {len(PERIODS)} 1"]
    lines += records(num(r) for r in table)
    lines += records(num(1.0 / t) for t in PERIODS)
    lines += records(deck_km(w) for w in dy)
    lines += records(deck_km(t) for t in dz)
    lines += records(str(v) for v in [len(receivers)] + receivers + [1])
    for z in zc:
        row = "".join(CODES[table.index(resistivity(x, z)) + 1] for x in xc)
        lines += [row] * 4
    return "\n".join(lines) + "\n"


def line_positions() -> tuple[Projection, np.ndarray, np.ndarray, float, float]:
    """The projection, the sites' latitudes and longitudes, and the map
    coordinates of the first site."""
    proj = Projection(utm_epsg(START_LAT, START_LON))
    e0, n0 = (float(v[0]) for v in proj.to_map([START_LAT], [START_LON]))
    a = math.radians(AZIMUTH)
    d = site_distances()
    lat, lon = proj.to_geo(e0 + d * math.sin(a), n0 + d * math.cos(a))
    return proj, lat, lon, e0, n0


def forward_run(bin_dir: Path, folder: Path) -> None:
    """kf2d's forward run of the model in `folder`, with the survey.json
    that places its receivers on the line."""
    dy, dz, left = mesh()
    nodes = left + np.concatenate([[0.0], np.cumsum(dy)])
    receivers = [int(np.argmin(np.abs(nodes - x))) + 1 for x in site_distances()]
    assert np.allclose(nodes[np.array(receivers) - 1], site_distances())
    (folder / "in2dmt").write_text(deck(dy, dz, left, receivers))
    proj, lat, lon, e0, n0 = line_positions()
    elev = np.round(180.0 + 12.0 * np.sin(site_distances() / 7000.0), 1)
    survey = Survey("kf2d", AZIMUTH, (AZIMUTH - 90.0) % 360.0, proj.epsg, e0, n0, left,
                    [float(t) for t in PERIODS])
    for k, (name, d) in enumerate(zip(NAMES, site_distances())):
        survey.sites.append(SurveySite(name, float(d), 0.0, float(lat[k]), float(lon[k]), float(elev[k]),
                                       receivers[k], k + 1))
    survey.save(folder)
    done = subprocess.run([str(bin_dir / "kf2d")], cwd=folder, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"make_edi.py: kf2d's forward run failed in {folder}:\n{done.stdout[-3000:]}")


def add_noise(sites, angle: float, rng: np.random.Generator) -> None:
    """Gaussian noise of the stated sigma on every real and imaginary part;
    one sigma for the four impedance elements keeps it the same in any frame."""
    def noise(shape):
        return rng.standard_normal(shape) + 1j * rng.standard_normal(shape)
    for site in sites:
        z_prof, _ = rotate_z(site.z, site.z_var, angle)
        sigma = NOISE * np.minimum(np.abs(mode_element(z_prof, TE)), np.abs(mode_element(z_prof, TM)))
        sigma = sigma[:, None, None] * np.ones(site.z.shape)
        site.z = site.z + sigma * noise(site.z.shape)
        site.z_var = 2.0 * sigma ** 2
        site.tipper = site.tipper + TIPPER_NOISE * noise(site.tipper.shape)
        site.tipper_var = np.full(site.tipper.shape, 2.0 * TIPPER_NOISE ** 2)


def info_lines(angle: float) -> list[str]:
    return ["Synthetic site of the mt2d survey example, written by examples/survey/make_edi.py:",
            f"kf2d forward responses of a 2D model: {COVER_RHO:g} ohm-m cover west of a contact at "
            f"{CONTACT_X / 1000:g} km,",
            f"{CONDUCTOR_RHO:g} ohm-m conductor at {CONDUCTOR_X[0] / 1000:g}-{CONDUCTOR_X[1] / 1000:g} km "
            f"along the line, {CONDUCTOR_Z[0] / 1000:g}-{CONDUCTOR_Z[1] / 1000:g} km deep, "
            f"{EAST_RHO:g} ohm-m east of the contact;",
            f"line azimuth {AZIMUTH:g} deg from grid north, strike x' {(AZIMUTH - 90) % 360:g} deg from grid "
            f"north, {angle:.4f} deg from true north;",
            f"noise: {100 * NOISE:g} % of the smaller mode's |Z| per part, tipper {TIPPER_NOISE:g}, "
            f"seed {SEED}; variances likewise"]


def make(bin_dir: Path, out: Path, seed: int = SEED) -> list[Path]:
    with tempfile.TemporaryDirectory(prefix="mt2d-survey-") as scratch:
        folder = Path(scratch)
        forward_run(bin_dir, folder)
        computed = computed_sites(open_run(folder))
    if computed.placeholders or len(computed.sites) != N_SITES:
        sys.exit("make_edi.py: the forward run's survey.json does not fit its receivers")
    add_noise(computed.sites, computed.angle, np.random.default_rng(seed))
    info = info_lines(computed.angle)
    with staged(out, "survey example") as tmp:
        for site in computed.sites:
            write_edi(tmp / f"{site.name}.edi", site, info_lines=info, file_date=FILE_DATE)
    return [out / f"{site.name}.edi" for site in computed.sites]


def main(argv=None) -> int:
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--bin", type=Path, required=True, help="folder holding kf2d")
    p.add_argument("--out", type=Path, default=HERE / "edi", help="folder to (re)write (default %(default)s)")
    p.add_argument("--seed", type=int, default=SEED, help="noise seed (default %(default)s)")
    args = p.parse_args(argv)
    written = make(args.bin.resolve(), args.out, args.seed)
    print(f"make_edi.py: {len(written)} EDI files in {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
