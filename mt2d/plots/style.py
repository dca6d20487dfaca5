"""The look shared by every picture: fonts, the colours of the modes, the
resistivity colour scale, and writing a figure as PNG and SVG.

Figures are made without pyplot's global state (matplotlib's Figure with
the Agg canvas), inside `styled()` so that every text is a text element of
the SVG (svg.fonttype 'none') and the fonts are the same everywhere.
"""
from __future__ import annotations

import math
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.colors as mcolors  # noqa: E402
import matplotlib.ticker as mticker  # noqa: E402
import numpy as np  # noqa: E402
from matplotlib.backends.backend_agg import FigureCanvasAgg  # noqa: E402
from matplotlib.figure import Figure  # noqa: E402

from mt2d.runs.grids import nice_ceiling  # noqa: E402,F401  (the round limits of axes)

RC = {
    "svg.fonttype": "none",
    "font.family": "DejaVu Sans",
    "font.size": 9,
    "axes.titlesize": 10,
    "axes.labelsize": 9,
    "xtick.labelsize": 8,
    "ytick.labelsize": 8,
    "legend.fontsize": 8,
    "figure.dpi": 100,
    "savefig.dpi": 130,
    "axes.grid": False,
}

MODE_COLOUR = {"te": "#1f4fb4", "tm": "#c0392b", "tip_re": "#222222", "tip_im": "#8a8a8a"}
MODE_LABEL = {"te": "TE", "tm": "TM"}
# Conductors red, resistors blue, as MT sections are usually drawn: turbo
# reversed, without its darkest ends (which look alike).
RHO_CMAP = mcolors.ListedColormap(matplotlib.colormaps["turbo_r"](np.linspace(0.06, 0.94, 256)),
                                  name="mt2d_resistivity")
RESIDUAL_CMAP = "RdBu_r"
SEA_FACE = "#dbe9f6"
SEA_HATCH = "#3b6ea5"
AIR_FACE = "white"
RHO_LABEL = "log10 resistivity (ohm-m)"
FORMATS = ("png", "svg")


def styled():
    """Context of every figure's making and saving."""
    return matplotlib.rc_context(RC)


def new_figure(width: float, height: float, constrained: bool = True) -> Figure:
    """A figure; with constrained=False the caller places the axes itself
    (much faster for pages of many axes)."""
    fig = Figure(figsize=(width, height), layout="constrained" if constrained else None)
    FigureCanvasAgg(fig)
    return fig


def save(fig: Figure, out_dir: Path, stem: str, formats=FORMATS) -> list[Path]:
    out_dir.mkdir(parents=True, exist_ok=True)
    paths = []
    for fmt in formats:
        path = out_dir / f"{stem}.{fmt}"
        with styled():
            fig.savefig(path, format=fmt)
            # The layout is settled by the first drawing; the other formats keep it.
            fig.set_layout_engine("none")
        paths.append(path)
    return paths


class PlainLogLocator(mticker.Locator):
    """Ticks of a log axis at 1, 2 and 5 times the powers of ten, or 1, 2,
    3 and 5 times, or every multiple, the first of these that puts at least
    three in view; on an axis too short for that, at round values in view."""

    SUBS = ((1.0, 2.0, 5.0), (1.0, 2.0, 3.0, 5.0), tuple(np.arange(1.0, 10.0)))

    def __call__(self):
        lo, hi = self.axis.get_view_interval()
        return self.tick_values(lo, hi)

    def tick_values(self, vmin, vmax):
        lo, hi = sorted((max(vmin, 1e-300), max(vmax, 1e-300)))
        for subs in self.SUBS:
            ticks = mticker.LogLocator(subs=subs).tick_values(lo, hi)
            if np.count_nonzero((ticks >= lo) & (ticks <= hi)) >= 3:
                return ticks
        linear = mticker.MaxNLocator(5, steps=[1, 2, 2.5, 5, 10]).tick_values(lo, hi)
        return linear[linear > 0]


def plain_log_axis(axis) -> None:
    """A log axis labelled with plain numbers (0.2, 3, 50, 1000) at
    PlainLogLocator's ticks, without labelled minor ticks."""
    axis.set_major_locator(PlainLogLocator())
    axis.set_major_formatter(mticker.FuncFormatter(lambda v, _: f"{v:g}"))
    axis.set_minor_locator(mticker.LogLocator(subs=np.arange(2.0, 10.0)))
    axis.set_minor_formatter(mticker.NullFormatter())


def save_each(pictures, out_dir: Path, formats=FORMATS, progress=None) -> list[Path]:
    """Draws and writes pictures [(stem, function making its figure)] one
    after the other, with a bar of them when a progress (mt2d.progress) is
    given."""
    loop = progress.each(pictures, "pictures", name=lambda p: p[0]) if progress is not None else pictures
    written = []
    for stem, draw in loop:
        written += save(draw(), out_dir, stem, formats)
    return written


def nice_step(span: float, max_levels: int = 24) -> float:
    for step in (0.1, 0.2, 0.25, 0.5, 1.0, 2.0):
        if span / step <= max_levels:
            return step
    return math.ceil(span / max_levels)


def stepped_scale(values: np.ndarray, min_span: float = 1.0, max_levels: int = 24,
                  limits: tuple[float, float] | None = None, full: bool = False):
    """A stepped colour scale over values (log10 ohm-m): limits (the 1st and
    99th percentiles, or with full=True the smallest and largest values,
    unless given) at least min_span wide, rounded out to whole steps.
    Values beyond the limits take the end colours and the colour bar shows
    it by its pointed ends (the norm's `extend`).  Returns (norm, levels)."""
    finite = values[np.isfinite(values)]
    if limits is None:
        if not finite.size:
            lo, hi = 0.0, 1.0
        else:
            lo, hi = (finite.min(), finite.max()) if full else np.percentile(finite, [1, 99])
    else:
        lo, hi = limits
    if hi - lo < min_span:
        mid = 0.5 * (lo + hi)
        lo, hi = mid - min_span / 2, mid + min_span / 2
    step = nice_step(hi - lo, max_levels)
    lo = math.floor(lo / step + 1e-9) * step
    hi = math.ceil(hi / step - 1e-9) * step
    if hi <= lo:
        hi = lo + step
    levels = np.round(np.arange(lo, hi + step / 2, step), 6)
    below = bool(finite.size and finite.min() < levels[0] - 1e-9)
    above = bool(finite.size and finite.max() > levels[-1] + 1e-9)
    extend = {(False, False): "neither", (True, False): "min", (False, True): "max", (True, True): "both"}
    return mcolors.BoundaryNorm(levels, RHO_CMAP.N, extend=extend[below, above]), levels


def bar_ticks(levels: np.ndarray) -> list[float]:
    """The labelled levels of a stepped colour bar: every level when there
    are at most nine, else the multiples of the smallest of 0.5, 1 and 2
    that leaves at most nine, with the two ends when they are not too
    close to a labelled level."""
    levels = np.asarray(levels)
    if len(levels) <= 9:
        return [float(v) for v in levels]
    for every in (0.5, 1.0, 2.0, 5.0):
        ticks = [float(v) for v in levels if abs(v / every - round(v / every)) < 1e-6]
        if len(ticks) <= 9:
            break
    for end in (levels[0], levels[-1]):
        if all(abs(end - t) >= 0.35 * every for t in ticks):
            ticks.append(float(end))
    return sorted(ticks)


def bostick_depth(rho: np.ndarray, period: np.ndarray) -> np.ndarray:
    """Niblett-Bostick depth (m) of apparent resistivities (ohm-m) at periods (s)."""
    return np.sqrt(rho * period / (2.0 * np.pi * 4.0e-7 * np.pi))
