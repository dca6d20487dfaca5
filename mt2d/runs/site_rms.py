"""The misfit of each site and mode of a run: the rms of the normalised
residuals (observed - computed) / error of the data that enter the
program's misfit (SiteResponses.residual), TE and TM over their apparent
resistivities and phases, the tipper over its real and imaginary parts."""
from __future__ import annotations

import csv
from dataclasses import dataclass
from pathlib import Path

import numpy as np

from mt2d.runs.common import MODE_COMPONENTS, SiteResponses

CSV_COLUMNS = ("run", "site", "distance_km", "mode", "data", "rms")


@dataclass
class SiteRms:
    site: str
    x: float          # m along the profile
    mode: str         # "te", "tm" or "tipper"
    data: int         # how many data enter the rms
    rms: float        # NaN without data


def site_rms(responses: list[SiteResponses]) -> list[SiteRms]:
    """One entry per site (in profile order) and mode that has data in the misfit."""
    out = []
    for site in sorted(responses, key=lambda s: s.x):
        for mode, comps in MODE_COMPONENTS.items():
            r = np.concatenate([site.residual(c) for c in comps])
            r = r[np.isfinite(r)]
            if r.size:
                out.append(SiteRms(site.name, site.x, mode, int(r.size), float(np.sqrt(np.mean(r * r)))))
    return out


def write_site_rms(path: Path, runs: dict[str, list[SiteRms]]) -> Path:
    """The table of every run's entries as CSV (CSV_COLUMNS)."""
    with open(path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(CSV_COLUMNS)
        for label, rows in runs.items():
            for r in rows:
                km = round(r.x / 1000.0, 3) + 0.0          # + 0.0: a site at -1e-9 m is at 0.000, not -0.000
                w.writerow([label, r.site, f"{km:.3f}", r.mode, r.data, f"{r.rms:.4f}"])
    return Path(path)
