"""`--static-shift median`: one factor per site and mode, estimated at the
shortest common periods against the median of the neighbouring sites
(mt2d.analysis.static_shift), applied to the apparent resistivities (Z
divided by the square root of the factor; phases unchanged).  The
apparent resistivities before the correction are kept for the picture
static_shift.png/.svg beside summary.txt."""
from __future__ import annotations

import numpy as np

from mt2d.analysis.static_shift import SHORT_DECADES, default_window, shift_factors
from mt2d.impedance import TE, TM

METHODS = ("none", "median")


def apply(p) -> None:
    o = p.options
    if o.static_shift != "median":
        return
    window = o.static_window if o.static_window is not None else default_window(p.dist)
    short = p.periods[p.periods <= p.periods.min() * 10.0 ** SHORT_DECADES]
    p.shift_notes.append(
        f"Static shift (--static-shift median): per site and mode, the median over the {len(short)} "
        f"shortest periods ({short.min():.4g} .. {short.max():.4g} s) of the ratio of its apparent "
        f"resistivity to the median of the other sites within {window / 1000:.2f} km along the profile; "
        "apparent resistivities divided by it:")
    p.unshifted = {}
    factors = {}
    for mode in (TE, TM):
        p.unshifted[mode] = np.where(p.common.tables[mode].present, p.common.rho(mode), np.nan)
        shift = shift_factors(p.dist, p.periods, p.common.rho(mode), p.common.tables[mode].present, window)
        p.common.tables[mode].value = p.common.tables[mode].value / np.sqrt(shift.factor)[:, None]
        factors[mode] = shift
    for j, s in enumerate(p.sites):
        cells = []
        for mode in (TE, TM):
            f = factors[mode]
            cells.append(f"{mode} {f.factor[j]:6.3f}" if f.estimated[j] else f"{mode}  none ")
        p.shift_notes.append(f"  {s.name:<12} " + "  ".join(cells))
    p.shift_factors = {mode: factors[mode].factor for mode in (TE, TM)}


def pictures(p, folder) -> None:
    if getattr(p, "unshifted", None) is None:
        return
    from mt2d.plots.static_shift import shift_figure
    from mt2d.plots.style import save
    shifted = {mode: np.where(p.common.tables[mode].present, p.common.rho(mode), np.nan) for mode in (TE, TM)}
    save(shift_figure([s.name for s in p.sites], p.periods, p.unshifted, shifted, p.shift_factors,
                      f"{p.edi_dir.name}: static shift"), folder, "static_shift")
