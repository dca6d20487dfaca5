"""Test-only: hidden blocks under a synthetic line, each run forward with
and without it, against what the sections' mask says of the place.

The line: sites over a 100 ohm-m half-space, prepared by mt2d prepare
(flat, 5 % error floor).  vqn2di evaluates the half-space with
--sensitivity (maxit 0), which gives the mask; then, for each body (a block
as wide as its centre lies deep and 0.4 times as thick, the mask's own
block, in the middle of the line), once with the block ten times more
resistive and once ten times more conductive.  The data's change is
measured the way vqn2di's misfit measures data: per datum the change of
ln rho_a over its error and of the phase over its error, over every TE and
TM datum; `change` is their root-sum-square, `largest` the largest of them.
"""
from __future__ import annotations

import shutil
import subprocess
from dataclasses import dataclass
from pathlib import Path

import numpy as np

from mt2d.runs import open_run
from mt2d.runs.common import RHO_COMPONENTS
from mt2d.runs.resolution import Mask, block_bound
from mt2d.vqn2di.model import model_lines, read_model
from mt2d.mesh import Mesh
from prepared import prepare
from synthetic import Line, make_sites

PERIODS = np.logspace(-2, 2, 13)
DISTANCES = tuple(np.arange(12) * 4000.0)
BACKGROUND = 100.0


@dataclass
class Body:
    depth: float          # m, of the block's centre below the ground
    factor: float         # resistivity of the block / the background's
    x: float = 0.0        # m, of the block's centre from the middle of the line
    cells: int = 0        # model cells in the block
    bound: float = 0.0    # the bound for these cells (errors)
    mask_bound: float = 0.0   # the mask's bound at the block's centre (its block over the faces)
    faded: bool = False   # the mask at the block's centre
    change: float = 0.0   # root-sum-square of the data's changes over their errors
    largest: float = 0.0  # the largest of them


def _run(bin_dir: Path, folder: Path, *options: str) -> None:
    r = subprocess.run([str(bin_dir / "vqn2di"), "--threads", "1", *options], cwd=folder,
                       capture_output=True, text=True, timeout=300)
    assert r.returncode == 0, r.stdout[-2000:] + r.stderr[-2000:]


def line_folder(bin_dir: Path, tmp: Path) -> Path:
    """The prepared line, its half-space evaluated with --sensitivity."""
    sites = make_sites(Line(distances=DISTANCES), PERIODS, ([BACKGROUND], []), noise=0.0, seed=5)
    prepare(tmp, sites, periods=len(PERIODS), maxit=0, start_rho=BACKGROUND, flat=True)
    folder = tmp / "out" / "vqn2di"
    _run(bin_dir, folder, "--sensitivity")
    return folder


def _normalised(responses) -> np.ndarray:
    """Per datum (site, component, period): the computed value in the units
    of its error (ln rho_a: log10 over the log10 error), NaN where unused."""
    rows = []
    for s in responses:
        for comp in ("te_rho", "te_phase", "tm_rho", "tm_phase"):
            v = np.log10(s.computed[comp]) if comp in RHO_COMPONENTS else s.computed[comp]
            rows.append(np.where(s.used[comp], v / s.error[comp], np.nan))
    return np.array(rows)


def _box(model, depth: float, centre_x: float) -> np.ndarray:
    """The cells whose centres lie in the block about (centre_x, depth)."""
    x = np.concatenate([[0.0], np.cumsum(model.dy)])
    z = np.concatenate([[0.0], np.cumsum(model.dz)])
    xc, zc = 0.5 * (x[:-1] + x[1:]), 0.5 * (z[:-1] + z[1:])
    inside = (np.abs(zc - depth)[:, None] <= 0.2 * depth) & (np.abs(xc - centre_x)[None, :] <= 0.5 * depth)
    if not inside.any():
        inside[np.argmin(np.abs(zc - depth)), np.argmin(np.abs(xc - centre_x))] = True
    return inside


def measure(bin_dir: Path, folder: Path, bodies: list[Body], work: Path) -> list[Body]:
    """Fills in every body's bound, mask and change."""
    run = open_run(folder)
    section = run.section()
    base = _normalised(run.responses())
    unresolved = Mask().unresolved(section)
    bound_at = block_bound(section)
    model = read_model(folder / "model.mod")
    left = float(section.x_edges[0])
    middle = 0.5 * (min(s.x for s in section.sites) + max(s.x for s in section.sites))
    mesh = Mesh(model.dy, model.dz, 0.0, np.zeros(1, int))
    areas = model.dz[:, None] * model.dy[None, :]
    for k, body in enumerate(bodies):
        inside = _box(model, body.depth, middle + body.x - left)
        body.cells = int(inside.sum())
        body.bound = float(np.nansum(np.where(inside, section.sensitivity_rss * areas, 0.0)))
        i = min(int(np.searchsorted(section.z_edges, body.depth) - 1), len(section.z_edges) - 2)
        j = int(np.searchsorted(section.x_edges, middle + body.x) - 1)
        body.faded = bool(unresolved[i, j])
        body.mask_bound = float(bound_at[i, j])
        copy = work / f"body{k}"
        shutil.copytree(folder, copy)
        rho = np.where(inside, model.rho * body.factor, model.rho)
        (copy / "model.mod").write_text("\n".join(model_lines(mesh, rho, "hidden body")) + "\n")
        (copy / "sensitivity.txt").unlink()
        (copy / "sensitivity_rss.txt").unlink()
        _run(bin_dir, copy)
        delta = _normalised(open_run(copy).responses()) - base
        body.change = float(np.sqrt(np.nansum(delta ** 2)))
        body.largest = float(np.nanmax(np.abs(delta)))
    return bodies


def table(bodies: list[Body]) -> str:
    lines = ["depth km  x km  factor  cells   bound  mask bound  change  largest  faded"]
    lines += [f"{b.depth / 1000:8.2f}  {b.x / 1000:4.0f}  {b.factor:6g}  {b.cells:5d}  {b.bound:6.2f}  "
              f"{b.mask_bound:10.2f}  {b.change:6.2f}  {b.largest:7.2f}  {'yes' if b.faded else 'no'}"
              for b in bodies]
    return "\n".join(lines)
