"""The results of a campaign's ensembles: DIR/ensembles/<ensemble>/ and the
pictures in DIR/plots, remade from the members' folders whenever the
campaign command ends (so a resumed campaign gets them whole).

    DIR/ensembles/<ensemble>/cells.csv      per cell of the common grid (CELL_COLUMNS)
    DIR/ensembles/<ensemble>/members.csv    per planned member (MEMBER_COLUMNS)
    DIR/ensembles/<ensemble>/bands.csv      per site, period and component (BAND_COLUMNS)
    DIR/ensembles/<ensemble>/ensemble.json  what the statistics rest on
    DIR/ensembles/<ensemble>/data/          the unperturbed data files (the fit bands' observed data)
    DIR/plots/ensemble_<profile>.{png,svg}  median, spread and demanded features of the
                                            profile's ensembles on one page
    DIR/plots/ensemble_<profile>_fits_<n>.{png,svg}  the fit bands, a page per four sites

Every ensemble of a profile has the same grid: from the first site to the
last, down to the plan's ensemble.depth or else the deepest of the
ensembles' depths the data reach (mt2d.ensemble.stats).  The statistics
rest on the members that finished and whose folder could be read; the
others are named in ensemble.json and members.csv.  Values in the CSV
files: log10 ohm-m, decades, km, s; an empty field where there is none.
"""
from __future__ import annotations

import dataclasses
import json
import math
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

from mt2d.campaign.store import write_atomic, write_table
from mt2d.campaign.task import unpack
from mt2d.ensemble.bands import SiteBand, check_alike, keep_data, observed_responses, response_bands, shown
from mt2d.ensemble.stats import (CellStats, RESOLVED_SHARE, cell_statistics, data_depth, grid_for,
                                 sampled_resolved, sampled_values)
from mt2d.errors import Mt2dError
from mt2d.runs.common import COMPONENTS
from mt2d.runs.resolution import Mask

CELL_COLUMNS = ("x_km", "depth_km", "members", "median", "p16", "p84", "spread", "resolved_share", "background",
                "departs", "demanded")
MEMBER_COLUMNS = ("member", "name", "seed", "start_rho", "tau", "kf2d_damping", "status", "final_rms", "target_rms",
                  "reached_target", "iterations_done", "wall_s", "worker", "in_statistics")
ENSEMBLE_FILES = ("cells.csv", "members.csv", "bands.csv", "ensemble.json", "data")
BAND_COLUMNS = ("site", "x_km", "period_s", "component", "observed", "error", "used", "p16", "median", "p84",
                "members")


@dataclass
class Ensemble:
    name: str
    program: str
    profile: str
    rows: list                                   # the summary rows of its members, in member order
    sections: dict = field(default_factory=dict)  # member name -> final Section (finished, readable)
    problems: dict = field(default_factory=dict)  # member name -> why it is left out
    stats: CellStats | None = None
    bands: list[SiteBand] = field(default_factory=list)
    depth_reach: float = math.nan                # m
    depth_how: str = ""

    @property
    def used(self) -> list:
        return [r for r in self.rows if r.run.name in self.sections]

    @property
    def not_reached(self) -> list:
        return [r for r in self.used if not reached(r)]

    def note(self) -> str:
        """One line: what the statistics rest on."""
        n, planned = len(self.used), len(self.rows)
        out = f"{n} of {planned} members" if n != planned else f"{n} members"
        if self.problems:
            out += f" ({len(self.problems)} left out: {', '.join(_short(k) for k in self.problems)})"
        if self.not_reached:
            out += f"; {len(self.not_reached)} above the target rms"
        return out


def _short(name: str) -> str:
    return name.rsplit("_", 1)[-1]


def target_of(row) -> float:
    t = row.history.target_rms if row.history is not None else None
    return math.nan if t is None else float(t)


def reached(row) -> bool:
    return row.state == "finished" and row.final_rms <= target_of(row)


def group(rows) -> list[Ensemble]:
    """The ensembles of the summary rows, in the plan's order."""
    out: dict[str, Ensemble] = {}
    for row in rows:
        r = row.run
        if r.ensemble is not None:
            out.setdefault(r.ensemble, Ensemble(r.ensemble, r.program, r.profile, [])).rows.append(row)
    return list(out.values())


def read_members(store, e: Ensemble) -> None:
    from mt2d.runs import open_run
    for row in e.rows:
        name = row.run.name
        if row.state != "finished":
            e.problems[name] = row.state
            continue
        try:
            e.sections[name] = open_run(store.folder(name)).section()
        except Mt2dError as problem:
            e.problems[name] = f"unreadable: {problem}"


def unperturbed_data(store, e: Ensemble, preparer) -> Path | None:
    """DIR/ensembles/<e>/data: the data files of the members' preparation
    without the noise (made once); None when the data are not perturbed."""
    if not store.plan.ensemble.perturb:
        return None
    folder = store.out / "ensembles" / e.name / "data"
    if folder.is_dir():
        return folder
    folder.parent.mkdir(parents=True, exist_ok=True)
    base = dataclasses.replace(e.rows[0].run, seed=None)
    with tempfile.TemporaryDirectory(prefix=".data-", dir=folder.parent) as tmp:
        prepared = Path(tmp) / "prepared"
        prepared.mkdir()
        unpack(preparer.inputs(base), prepared)
        keep_data(e.program, prepared, Path(tmp) / "data")
        (Path(tmp) / "data").rename(folder)
    return folder


def fit_bands(store, e: Ensemble, data_dir: Path | None) -> list[SiteBand]:
    from mt2d.runs import open_run
    names = [r.run.name for r in e.used]
    members = [shown(open_run(store.folder(n))) for n in names]
    check_alike(members, names)
    return response_bands(members, observed_responses(store.folder(names[0]), data_dir))


# --- files ------------------------------------------------------------------------

def _g(v) -> str:
    if v is None or (isinstance(v, float) and not math.isfinite(v)):
        return ""
    if isinstance(v, (bool, np.bool_)):
        return "1" if v else "0"
    return f"{v:.6g}" if isinstance(v, (float, np.floating)) else str(v)


def cell_rows(stats: CellStats) -> list[list[str]]:
    g = stats.grid
    share = stats.resolved_share if stats.resolved_share is not None else np.full(stats.median.shape, np.nan)
    departs, demanded = stats.departs, stats.demanded
    out = []
    for i in range(len(g.z)):
        for j in range(len(g.x)):
            out.append([_g(g.x[j] / 1000.0), _g(g.z[i] / 1000.0), str(int(stats.count[i, j]))] +
                       [_g(float(v[i, j])) for v in (stats.median, stats.p16, stats.p84, stats.spread, share)] +
                       [_g(float(stats.background[i])), _g(bool(departs[i, j])), _g(bool(demanded[i, j]))])
    return out


def member_rows(e: Ensemble) -> list[list[str]]:
    out = []
    for row in e.rows:
        r = row.run
        status = row.state if r.name not in e.problems or row.state != "finished" else e.problems[r.name]
        out.append([str(r.member), r.name, str(r.seed), _g(r.start_rho), _g(r.tau), _g(r.kf2d_damping), status,
                    _g(row.final_rms), _g(target_of(row)), _g(reached(row)) if row.state == "finished" else "",
                    "" if row.iterations_done is None else str(row.iterations_done), _g(row.wall), row.worker,
                    _g(r.name in e.sections)])
    return out


def band_rows(bands: list[SiteBand]) -> list[list[str]]:
    out = []
    for b in bands:
        for comp in COMPONENTS:
            for q, t in enumerate(b.period):
                if not (np.isfinite(b.observed[comp][q]) or b.count[comp][q]):
                    continue
                out.append([b.name, _g(b.x / 1000.0), _g(float(t)), comp] +
                           [_g(float(v[comp][q])) for v in (b.observed, b.error)] +
                           [_g(bool(b.used[comp][q]))] +
                           [_g(float(v[comp][q])) for v in (b.low, b.median, b.high)] + [str(int(b.count[comp][q]))])
    return out


def _km(m: float) -> float:
    return round(float(m) / 1000.0, 6)


def summary_record(store, e: Ensemble, mask: Mask) -> dict:
    spec = store.plan.ensemble
    s = e.stats
    rms = [r.final_rms for r in e.used]
    with_stats = np.isfinite(s.median)
    resolved = s.resolved & with_stats
    return {
        "ensemble": e.name, "program": e.program, "profile": e.profile, "seed": spec.seed,
        "varies": spec.varies(),
        "members": {"planned": len(e.rows), "in_statistics": len(e.used),
                    "left_out": e.problems, "above_target_rms": [r.run.name for r in e.not_reached]},
        "final_rms": {"min": min(rms), "median": round(float(np.median(rms)), 6), "max": max(rms),
                      "target": target_of(e.used[0])},
        "grid": {"x0_km": _km(s.grid.x_edges[0]), "x1_km": _km(s.grid.x_edges[-1]),
                 "depth_km": _km(s.grid.z_edges[-1]), "columns": len(s.grid.x), "rows": len(s.grid.z),
                 "depths": "below the sites' mean depth in the mesh"},
        "depth_data_reach_km": _km(e.depth_reach), "depth_how": e.depth_how,
        "mask": {"members_with_sensitivity": s.sensitivity_members,
                 "rule": (f"resolved where {100 * RESOLVED_SHARE:g} % of the members or more resolve the cell; "
                          f"a member's {mask.caption()}") if s.resolved_share is not None
                 else "no sensitivity: not masked"},
        "cells": {"with_statistics": int(with_stats.sum()), "resolved": int(resolved.sum()),
                  "demanded": int(s.demanded.sum()),
                  "median_spread_resolved": round(float(np.median(s.spread[resolved])), 6) if resolved.any()
                  else None},
        "files": {"cells.csv": list(CELL_COLUMNS), "members.csv": list(MEMBER_COLUMNS),
                  "bands.csv": list(BAND_COLUMNS)},
    }


def write_files(store, e: Ensemble, mask: Mask) -> Path:
    folder = store.out / "ensembles" / e.name
    folder.mkdir(parents=True, exist_ok=True)
    write_table(folder / "members.csv", MEMBER_COLUMNS, member_rows(e))
    if e.stats is not None:
        write_table(folder / "cells.csv", CELL_COLUMNS, cell_rows(e.stats))
        write_table(folder / "bands.csv", BAND_COLUMNS, band_rows(e.bands))
        write_atomic(folder / "ensemble.json", json.dumps(summary_record(store, e, mask), indent=1) + "\n")
    return folder


# --- the whole ---------------------------------------------------------------------

def write_ensembles(store, rows, preparer=None, mask: Mask = Mask()) -> tuple[list[Path], list[str]]:
    """Statistics, files and pictures of every ensemble of the campaign;
    returns the pictures' paths and a line about each ensemble."""
    from mt2d.plots import style
    from mt2d.plots.ensemble import ensemble_page
    from mt2d.plots.fit_bands import fit_band_pages
    if preparer is None:
        from mt2d.campaign.inputs import Preparer
        preparer = Preparer(store.plan)
    ensembles = group(rows)
    for e in ensembles:
        read_members(store, e)
    pictures = []
    for profile in dict.fromkeys(e.profile for e in ensembles):
        ready = [e for e in ensembles if e.profile == profile and len(e.sections) >= 2]
        for e in ensembles:
            if e.profile == profile and e not in ready:
                write_files(store, e, mask)        # too few members: members.csv only
        if not ready:
            continue
        for e in ready:
            e.depth_reach, e.depth_how = data_depth(list(e.sections.values()), mask)
        spec_depth = store.plan.ensemble.depth
        depth = spec_depth * 1000.0 if spec_depth is not None else max(e.depth_reach for e in ready)
        for e in ready:
            sections = list(e.sections.values())
            grid = grid_for(sections[0], depth)
            e.stats = cell_statistics(sampled_values(sections, grid), grid, sampled_resolved(sections, grid, mask))
            e.bands = fit_bands(store, e, unperturbed_data(store, e, preparer))
            write_files(store, e, mask)
        title = f"{store.plan.path.stem}, profile {profile}"
        sites = next(iter(ready[0].sections.values())).sites
        page = ensemble_page([(e.name, e.stats, e.note()) for e in ready], sites,
                             f"{title}: what the ensembles' members agree on", mask)
        pictures += style.save(page, store.out / "plots", f"ensemble_{profile}")
        for n, fig in enumerate(fit_band_pages([(e.name, e.bands) for e in ready], title), start=1):
            pictures += style.save(fig, store.out / "plots", f"ensemble_{profile}_fits_{n}")
    return pictures, [line(e) for e in ensembles]


def line(e: Ensemble) -> str:
    """What an ensemble gave, for the console."""
    if e.stats is None:
        return f"{e.name}: {len(e.sections)} of {len(e.rows)} members finished: too few for statistics"
    rms = [r.final_rms for r in e.used]
    resolved = e.stats.resolved & np.isfinite(e.stats.median)
    share = e.stats.demanded.sum() / max(int(resolved.sum()), 1)
    return (f"{e.name}: {e.note()}; final rms {min(rms):.3g} to {max(rms):.3g}; "
            f"{share:.0%} of the resolved cells are features the data demand")
