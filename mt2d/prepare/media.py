"""kf2d's media for a preparation: blocks that the data can resolve (the
default) or one medium per mesh column in generated rows (`--media
cells`), and the resistivity bounds of the media from the data."""
from __future__ import annotations

import math
from dataclasses import dataclass

import numpy as np

from mt2d.impedance import TE, TM
from mt2d.kf2d.blocks import BlockOptions, BlockPlan, plan_blocks
from mt2d.kf2d.rows import RowPlan, plan_rows
from mt2d.prepare.periods import TIPPER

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
               options: BlockOptions) -> RowPlan | BlockPlan:
    if kind == "cells":
        return plan_rows(mesh, row_rho, core_depth)
    return plan_blocks(mesh, row_rho, core_depth, ndata, options)


def summary(plan: RowPlan | BlockPlan, bounds: Bounds) -> list[str]:
    if isinstance(plan, BlockPlan):
        what = f"kf2d media: {plan.describe()}"
    else:
        what = (f"kf2d media (--media cells): {plan.nmed} in {plan.nprow} generated rows "
                f"(earth rows {plan.nerp[0]} .. {plan.nerpend}), WFAC {plan.wfac:g}")
    return [what, f"  resistivity bounds {bounds.low:g} .. {bounds.high:g} ohm-m: {bounds.why}"]
