"""The ensembles of the survey example against the model its data were made
from (make_edi.py): how often the model lies within the members' 16-84 %
band, whether the spread grows below the depth the data reach, and whether
the median is as close to the model as single runs are.

Usage (with the Python the build found, the checkout on PYTHONPATH):
    python3 examples/survey/ensemble_truth.py CAMPAIGN_DIR [SINGLE_RUN_DIR ...]

CAMPAIGN_DIR is a campaign of examples/survey/ensemble.toml; each
SINGLE_RUN_DIR a finished run folder (of either program) of the same
survey, unperturbed, compared with the ensemble of its program.  For
every ensemble it prints, over the cells the ensemble resolves (half the
members or more) on its grid (cells.csv):
  - the share of cells whose model value lies within [p16, p84], overall
    and inside the conductor;
  - the median spread above the depth the data reach and below it, and
    at some depths, on a grid down to the bottom of the meshes;
  - the rms distance in decades of the median, of each member and of
    each single run from the model, overall and inside the conductor.
"""
from __future__ import annotations

import csv
import json
import sys
from pathlib import Path

import numpy as np

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from make_edi import CONDUCTOR_X, CONDUCTOR_Z, resistivity  # noqa: E402
from mt2d.runs.grids import Grid, sample  # noqa: E402
from mt2d.ensemble.stats import (cell_statistics, column_depth, deepest, grid_for,  # noqa: E402
                                 sampled_resolved, sampled_values)
from mt2d.runs import GROUND, open_run  # noqa: E402

DEPTHS = (2e3, 5e3, 10e3, 20e3, 40e3, 80e3, 160e3, 240e3)     # m: where the spread is printed


def model_on(grid: Grid) -> np.ndarray:
    """log10 of the model at the grid's cell centres (depth below the sites)."""
    return np.log10([[resistivity(x, z) for x in grid.x] for z in grid.z])


def conductor(grid: Grid) -> np.ndarray:
    return (((grid.z >= CONDUCTOR_Z[0]) & (grid.z < CONDUCTOR_Z[1]))[:, None] &
            ((grid.x >= CONDUCTOR_X[0]) & (grid.x < CONDUCTOR_X[1]))[None, :])


def cells_of(path: Path):
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))

    def column(name):
        return np.array([float(r[name]) if r[name] else np.nan for r in rows])
    x, z = column("x_km") * 1000.0, column("depth_km") * 1000.0
    xs, zs = np.unique(x), np.unique(z)
    shape = (len(zs), len(xs))
    return xs, zs, {k: column(k).reshape(shape) for k in ("median", "p16", "p84", "spread", "resolved_share")}


def rms(values: np.ndarray) -> float:
    values = values[np.isfinite(values)]
    return float(np.sqrt(np.mean(values ** 2))) if values.size else float("nan")


def report(out: Path, ensemble: str, members: list[str], singles: list) -> None:
    xs, zs, c = cells_of(out / "ensembles" / ensemble / "cells.csv")
    record = json.loads((out / "ensembles" / ensemble / "ensemble.json").read_text())
    sections = [open_run(out / "runs" / name).section() for name in members]
    grid = grid_for(sections[0], record["grid"]["depth_km"] * 1000.0)
    assert np.allclose(grid.x, xs) and np.allclose(grid.z, zs), "the grid of cells.csv"
    truth = model_on(grid)
    resolved = c["resolved_share"] >= 0.5 if np.isfinite(c["resolved_share"]).any() else np.ones(truth.shape, bool)
    inside = conductor(grid)
    within = (c["p16"] <= truth) & (truth <= c["p84"])
    print(f"{ensemble}: {len(sections)} members, grid {grid.x_edges[-1] / 1000:.1f} x {grid.z_edges[-1] / 1000:.1f} km,"
          f" {resolved.mean():.0%} of its cells resolved")
    for label, where in (("resolved cells", resolved), ("inside the conductor (resolved)", resolved & inside)):
        print(f"  model within the 16-84 % band: {within[where].mean():.0%} of the {where.sum()} {label}")
    # the spread above and below the depth the data reach, on a grid down to the meshes' bottom
    depth = min(deepest(s) for s in sections)
    deep = grid_for(sections[0], depth)
    stats = cell_statistics(sampled_values(sections, deep), deep, sampled_resolved(sections, deep))
    doi = column_depth(deep, stats.resolved)
    below = deep.z[:, None] > np.nan_to_num(doi, nan=0.0)[None, :]
    print(f"  depth the data reach (half the members, uncapped, on a grid to {depth / 1000:.0f} km): "
          f"{np.nanmin(doi) / 1000:.0f} to {np.nanmax(doi) / 1000:.0f} km across the line; median spread above "
          f"it {np.nanmedian(stats.spread[~below]):.3f}, below it "
          f"{np.nanmedian(stats.spread[below]) if below.any() else float('nan'):.3f} decades")
    print("  median spread (decades) and share of members resolving, by depth: " + ", ".join(
        f"{z / 1000:g} km {np.nanmedian(stats.spread[i]):.2f} ({np.nanmean(stats.resolved_share[i]):.2f})"
        for z in DEPTHS if z < depth for i in [int(np.searchsorted(deep.z, z))]))
    for label, where in (("resolved", resolved), ("conductor", resolved & inside)):
        med = rms((c["median"] - truth)[where])
        each = [rms((sample(s, np.where(s.material == GROUND, s.log10_rho, np.nan), grid) - truth)[where])
                for s in sections]
        line = (f"  rms from the model ({label} cells): median {med:.3f}; members {np.min(each):.3f} to "
                f"{np.max(each):.3f} (median {np.median(each):.3f}, {np.mean(np.array(each) >= med):.0%} "
                "of them no closer than the median)")
        for folder in singles:
            s = open_run(folder).section()
            line += (f"; single run {folder.name} "
                     f"{rms((sample(s, np.where(s.material == GROUND, s.log10_rho, np.nan), grid) - truth)[where]):.3f}")
        print(line)


def main(argv=None) -> int:
    args = sys.argv[1:] if argv is None else argv
    if not args:
        print(__doc__)
        return 2
    out = Path(args[0])
    singles = [Path(a) for a in args[1:]]
    records = [json.loads(p.read_text()) for p in sorted((out / "runs").glob("*/run.json"))]
    for ensemble in dict.fromkeys(r["ensemble"] for r in records if r.get("ensemble")):
        mine = [r for r in records if r.get("ensemble") == ensemble]
        report(out, ensemble, [r["name"] for r in mine],
               [f for f in singles if open_run(f).program == mine[0]["program"]])
    return 0


if __name__ == "__main__":
    sys.exit(main())
