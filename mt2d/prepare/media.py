"""kf2d's media for a preparation: blocks that the data can resolve (the
default) or one medium per mesh column in generated rows (`--media
cells`), the resistivity bounds of the media from the data, and the
blocks that an earlier kf2d run of the same blocks says the data do not
see, fixed at their starting value (`--fix-unseen RUN_DIR`)."""
from __future__ import annotations

import math
from dataclasses import dataclass
from pathlib import Path

import numpy as np

from mt2d.impedance import TE, TM
from mt2d.kf2d.blocks import BlockOptions, BlockPlan, plan_blocks
from mt2d.kf2d.rows import RowPlan, plan_rows
from mt2d.errors import Mt2dError
from mt2d.prepare.periods import TIPPER
from mt2d.runs import open_run
from mt2d.runs.common import GROUND
from mt2d.runs.resolution import Mask
from mt2d.runs.sensitivity import FILE_NAME as SENSITIVITY_FILE, MASK_THRESHOLD

MEDIA_KINDS = ("blocks", "cells")
BOUND_MARGIN = 10.0          # the bounds lie this factor beyond the data


@dataclass(frozen=True)
class Bounds:
    low: float               # ohm-m
    high: float
    why: str


def data_count(common, tipper: bool) -> int:
    """The data kf2d inverts: apparent resistivity and phase of each
    present TE and TM datum, and both parts of each tipper when asked."""
    modes = (TE, TM, TIPPER) if tipper else (TE, TM)
    return int(sum(2 * np.count_nonzero(common.tables[m].present) for m in modes))


def _round_out(value: float, up: bool) -> float:
    """value rounded to two significant digits, away from the data."""
    e = 10.0 ** (math.floor(math.log10(value)) - 1)
    return (math.ceil(value / e - 1e-9) if up else math.floor(value / e + 1e-9)) * e


def resistivity_bounds(common, start_rhos) -> Bounds:
    """A decade beyond the range of the apparent resistivities of both
    modes, widened to the starting model when it lies outside."""
    rho = np.concatenate([common.rho(m)[common.tables[m].present] for m in (TE, TM)])
    lo, hi = float(rho.min()), float(rho.max())
    low = _round_out(lo / BOUND_MARGIN, up=False)
    high = _round_out(hi * BOUND_MARGIN, up=True)
    why = f"a decade beyond the apparent resistivities ({lo:.3g} .. {hi:.3g} ohm-m)"
    start_lo, start_hi = float(min(start_rhos)), float(max(start_rhos))
    if start_lo < low or start_hi > high:
        low, high = min(low, start_lo), max(high, start_hi)
        why += ", widened to the starting model"
    return Bounds(low, high, why)


def plan_media(kind: str, mesh, row_rho, core_depth: float, ndata: int,
               options: BlockOptions, shortest_skin_depth: float = 0.0) -> RowPlan | BlockPlan:
    """kf2d's media; row_rho: per row, a number that changes wherever the
    starting model (or, over topography, the air) does."""
    if kind == "cells":
        return plan_rows(mesh, row_rho, core_depth)
    # Over topography the blocks follow depth below the ground, which the
    # rows of a layered start cannot: the rows need not keep its layers.
    flat = mesh.air_rows is None or not np.any(mesh.air_rows)
    return plan_blocks(mesh, row_rho if flat else None, core_depth, ndata, options, shortest_skin_depth)


def summary(plan: RowPlan | BlockPlan, bounds: Bounds, mesh) -> list[str]:
    if isinstance(plan, BlockPlan):
        what = f"kf2d media: {plan.describe()}"
    else:
        air = plan.groundless(mesh)
        held = f"; {air} of them air only, held by kf2d at the air's resistivity" if air else ""
        what = (f"kf2d media (--media cells): {plan.nmed} in {plan.nprow} generated rows "
                f"(earth rows {plan.nerp[0]} .. {plan.nerpend}), WFAC {plan.wfac:g}: "
                f"{plan.nmed - air} inverted{held}")
    return [what, f"  resistivity bounds {bounds.low:g} .. {bounds.high:g} ohm-m: {bounds.why}"]


def fix_unseen(plan: BlockPlan, run_dir: Path) -> str:
    """Sets the class of every block that the data of a finished kf2d run
    of the same blocks (run with --sensitivity) do not see to 0, so that kf2d
    keeps it at its starting resistivity; returns the summary line.  A block
    is unseen when the pictures' mask fades every one of its ground faces
    (mt2d.runs.resolution; a run that wrote only sensitivity.txt: the
    older relative rule)."""
    run_dir = Path(run_dir)
    if not isinstance(plan, BlockPlan):
        raise Mt2dError("--fix-unseen works on the blocks of --media blocks")
    run = open_run(run_dir)
    if run.program != "kf2d" or not (run_dir / SENSITIVITY_FILE).is_file():
        raise Mt2dError(f"--fix-unseen {run_dir}: not a kf2d run with {SENSITIVITY_FILE} "
                        "(run kf2d with --sensitivity on a folder prepared with the same options)")
    rows = run.control.rows if run.control is not None else []
    same = [(r.nerp, list(r.icol) + [r.icend]) for r in rows] == list(zip(plan.nerp, plan.columns))
    if not same:
        raise Mt2dError(f"--fix-unseen {run_dir}: its media are not the blocks of this preparation "
                        "(prepare it with the same options)")
    section = run.section()
    mask = Mask() if section.sensitivity_rss is not None else Mask(relative=MASK_THRESHOLD)
    seen_faces = ~mask.unresolved(section) & (section.material == GROUND)
    seen = [bool(seen_faces[medium].any()) for medium in run.media_masks()]
    flat = [k for row in plan.classes for k in row]
    if len(seen) != len(flat):
        raise Mt2dError(f"--fix-unseen {run_dir}: {len(seen)} media in the run, {len(flat)} blocks here")
    it = iter(seen)
    plan.classes = [[k if next(it) else 0 for k in row] for row in plan.classes]
    fixed = seen.count(False)
    rule = ("a tenfold change of a block there moves the data by less than "
            f"{mask.errors:g} errors" if mask.relative is None else
            f"depth-weighted sensitivity below {mask.relative:g} of its largest")
    return (f"  --fix-unseen: {fixed} of {len(seen)} blocks fixed at the starting resistivity, "
            f"unseen by the data of {run_dir} ({rule})")
