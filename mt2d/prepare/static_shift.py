"""`--static-shift median`: one factor per site and mode, estimated at the
shortest common periods against the median of the neighbouring sites
(mt2d.analysis.static_shift), applied to the apparent resistivities (Z
divided by the square root of the factor; phases unchanged).

The neighbours are every site of the folder within the window along the
profile, also those that --thin left out: they measured the same ground.
A factor beyond the limit (--static-shift-limit L: outside 1/L .. L,
default 3) is not applied: a shift that large is more often a site on
other ground than a distorted one, and the summary warns, naming the site
and the mode; a larger limit applies it.  The factors estimated and
applied go into survey.json (and from there onto the fit pages and into
exported EDI files), and the apparent resistivities before the correction
into the picture static_shift.png/.svg beside summary.txt."""
from __future__ import annotations

import numpy as np

from mt2d.analysis.static_shift import SHORT_DECADES, default_window, shift_factors
from mt2d.impedance import TE, TM, in_profile_frame
from mt2d.prepare.periods import common_data

# "invert": no correction here; vqn2di inverts the factors with the model
# (its option --static-shift invert, written into vqn2di_options.txt).
METHODS = ("none", "median", "invert")
DEFAULT_LIMIT = 3.0


def _reference(p):
    """Distances and (TE, TM) apparent resistivities and presence of the
    kept sites followed by the thinned-out ones, at the common periods."""
    o = p.options
    dist, rho, present = [p.dist], {m: [p.common.rho(m)] for m in (TE, TM)}, \
        {m: [p.common.tables[m].present] for m in (TE, TM)}
    if p.thinned:
        frames = [in_profile_frame(s, p.rotation) for s, _ in p.thinned]
        extra = common_data(frames, p.periods, o.max_gap, o.max_error / 100.0, o.max_tipper_error)
        dist.append(np.array([d for _, d in p.thinned]))
        for m in (TE, TM):
            rho[m].append(extra.rho(m))
            present[m].append(extra.tables[m].present)
    return (np.concatenate(dist), {m: np.concatenate(rho[m]) for m in (TE, TM)},
            {m: np.concatenate(present[m]) for m in (TE, TM)})


def apply(p) -> None:
    o = p.options
    if o.static_shift != "median":
        return
    window = o.static_window if o.static_window is not None else default_window(p.dist)
    limit = o.static_shift_limit
    short = p.periods[p.periods <= p.periods.min() * 10.0 ** SHORT_DECADES]
    dist, rho, present = _reference(p)
    neighbours = f"the other sites within {window / 1000:.2f} km along the profile"
    if p.thinned:
        neighbours += f" ({len(p.thinned)} of them thinned out, used as neighbours only)"
    p.shift_notes.append(
        f"Static shift (--static-shift median): per site and mode, the median over the {len(short)} "
        f"shortest periods ({short.min():.4g} .. {short.max():.4g} s) of the ratio of its apparent "
        f"resistivity to the median of {neighbours}; apparent resistivities divided by it when within "
        f"1/{limit:g} .. {limit:g} (--static-shift-limit):")
    n = len(p.sites)
    p.unshifted, p.shift_factors, p.shift_applied = {}, {}, {}
    estimated = {}
    for mode in (TE, TM):
        p.unshifted[mode] = np.where(p.common.tables[mode].present, p.common.rho(mode), np.nan)
        shift = shift_factors(dist, p.periods, rho[mode], present[mode], window)
        factor = shift.factor[:n]
        inside = (factor <= limit * (1 + 1e-9)) & (factor >= 1.0 / limit * (1 - 1e-9))
        applied = np.where(inside, factor, 1.0)
        p.common.tables[mode].value = p.common.tables[mode].value / np.sqrt(applied)[:, None]
        p.shift_factors[mode], p.shift_applied[mode] = factor, applied
        estimated[mode] = shift.estimated[:n]
        for j in np.flatnonzero(~inside):
            p.warnings.append(f"static shift of {p.sites[j].name} {mode} estimated {factor[j]:.3g}, outside "
                              f"1/{limit:g} .. {limit:g}: not applied (--static-shift-limit "
                              f"{max(factor[j], 1 / factor[j]) * 1.01:.2g} applies it)")
    for j, s in enumerate(p.sites):
        cells = []
        for mode in (TE, TM):
            f = p.shift_factors[mode][j]
            if not estimated[mode][j]:
                cells.append(f"{mode}  none ")
            else:
                cells.append(f"{mode} {f:6.3f}" + ("" if p.shift_applied[mode][j] == f else " (not applied)"))
        p.shift_notes.append(f"  {s.name:<12} " + "  ".join(cells))
    p.site_shifts = [{mode.lower(): {"estimated": float(p.shift_factors[mode][j]),
                             "applied": float(p.shift_applied[mode][j])}
                      for mode in (TE, TM) if estimated[mode][j]} for j in range(n)]


def pictures(p, folder) -> None:
    if getattr(p, "unshifted", None) is None:
        return
    from mt2d.plots.static_shift import shift_figure
    from mt2d.plots.style import save
    shifted = {mode: np.where(p.common.tables[mode].present, p.common.rho(mode), np.nan) for mode in (TE, TM)}
    save(shift_figure([s.name for s in p.sites], p.periods, p.unshifted, shifted, p.shift_applied,
                      f"{p.edi_dir.name}: static shift"), folder, "static_shift")
