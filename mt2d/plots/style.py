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
import numpy as np  # noqa: E402
from matplotlib.backends.backend_agg import FigureCanvasAgg  # noqa: E402
from matplotlib.figure import Figure  # noqa: E402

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


def nice_step(span: float, max_levels: int = 24) -> float:
    for step in (0.1, 0.125, 0.2, 0.25, 0.5, 1.0, 2.0):
        if span / step <= max_levels:
            return step
    return math.ceil(span / max_levels)


def stepped_scale(values: np.ndarray, min_span: float = 1.0, max_levels: int = 24,
                  limits: tuple[float, float] | None = None):
    """A stepped colour scale over values (log10 ohm-m): limits (the 1st and
    99th percentiles unless given) at least min_span wide, rounded out to
    whole steps.  Returns (norm, levels)."""
    if limits is None:
        finite = values[np.isfinite(values)]
        lo, hi = (np.percentile(finite, [1, 99]) if finite.size else (0.0, 1.0))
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
    return mcolors.BoundaryNorm(levels, RHO_CMAP.N), levels


def nice_ceiling(x: float) -> float:
    """The smallest of 1, 1.5, 2, 2.5, 3, 4, 5, 6, 8 times a power of ten not below x."""
    if x <= 0:
        return 1.0
    p = 10 ** math.floor(math.log10(x))
    for m in (1, 1.5, 2, 2.5, 3, 4, 5, 6, 8, 10):
        if m * p >= x * (1 - 1e-9):
            return m * p
    return 10 * p


def bostick_depth(rho: np.ndarray, period: np.ndarray) -> np.ndarray:
    """Niblett-Bostick depth (m) of apparent resistivities (ohm-m) at periods (s)."""
    return np.sqrt(rho * period / (2.0 * np.pi * 4.0e-7 * np.pi))
