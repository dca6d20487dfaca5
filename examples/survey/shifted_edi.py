"""Copies the survey example's EDI files with known static shifts: the
apparent resistivity of a mode multiplied by a factor (its impedance
element by the square root) in the frame mt2d prepare turns the data to
(the rotation of a prepared folder's survey.json), phases unchanged.  For
checking static-shift corrections against shifts that are known.

Usage:
    python3 examples/survey/shifted_edi.py EDI_DIR OUT_DIR ROTATION SITE:TE:TM ...
e.g. ... 329.165 SV03:2:1 SV05:0.5:0.5 SV08:1:2 SV10:0.5:2
"""
from __future__ import annotations

import sys
from pathlib import Path

import numpy as np

from mt2d.edi.read import read_edi
from mt2d.edi.write import write_edi
from mt2d.impedance import rotate_z


def shifted(site, rotation: float, te: float, tm: float):
    zr, vr = rotate_z(site.z, site.z_var, rotation)
    scale = np.array([[1.0, np.sqrt(te)], [np.sqrt(tm), 1.0]])
    zr, vr = zr * scale, vr * scale ** 2
    site.z, site.z_var = rotate_z(zr, vr, -rotation)
    return site


def main(argv) -> int:
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    edi, out, rotation = Path(argv[0]), Path(argv[1]), float(argv[2])
    factors = {}
    for word in argv[3:]:
        name, te, tm = word.split(":")
        factors[name] = (float(te), float(tm))
    out.mkdir(parents=True, exist_ok=True)
    for path in sorted(edi.glob("*.edi")):
        site = read_edi(path)
        te, tm = factors.get(site.name, (1.0, 1.0))
        if (te, tm) != (1.0, 1.0):
            site = shifted(site, rotation, te, tm)
        write_edi(out / path.name, site, info_lines=[f"static shift applied: TE x{te:g}, TM x{tm:g}"])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
