"""sensitivity.txt: how strongly the data constrain each part of the model.

Either program writes it into its run folder when asked (option
--sensitivity) for the last accepted model.  The first line is

    # cumulative sensitivity: error-weighted sum of |d datum / d log10 rho| over all data, divided by cell area (m^2)

then one line per model parameter: vqn2di `ix iz value` (1-based column and
row of the model file, earth cells only), kf2d `medium value` (the medium's
number).  The pictures fade the parts whose sensitivity lies below
MASK_THRESHOLD times the largest value of the section, and draw the depth
of investigation: under each column, the bottom of the deepest ground face
at or above that threshold.
"""
from __future__ import annotations

from pathlib import Path

import numpy as np

from mt2d.errors import FileProblem

FILE_NAME = "sensitivity.txt"
HEADER = ("# cumulative sensitivity: error-weighted sum of |d datum / d log10 rho| over all data, "
          "divided by cell area (m^2)")
MASK_THRESHOLD = 1.0e-3      # relative to the section's largest sensitivity


def read_sensitivity(path: Path | str, fields: int) -> dict[tuple[int, ...], float]:
    """The file's lines as {(ix, iz): value} (fields = 3, vqn2di) or
    {(medium,): value} (fields = 2, kf2d)."""
    path = Path(path)
    try:
        lines = path.read_text().splitlines()
    except (OSError, UnicodeDecodeError) as problem:
        raise FileProblem(path, f"unreadable: {problem}") from None
    if not lines or not lines[0].startswith("# cumulative sensitivity"):
        raise FileProblem(path, "not a sensitivity file (its first line is not "
                          "'# cumulative sensitivity: ...')", 1)
    out: dict[tuple[int, ...], float] = {}
    for n, line in enumerate(lines[1:], start=2):
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        if len(words) != fields:
            raise FileProblem(path, f"{len(words)} numbers where {fields} belong: {line.strip()!r}", n)
        try:
            key = tuple(int(w) for w in words[:-1])
            value = float(words[-1].replace("D", "E").replace("d", "e"))
        except ValueError:
            raise FileProblem(path, f"unreadable number in {line.strip()!r}", n) from None
        if min(key) < 1:
            raise FileProblem(path, f"numbers are 1-based: {line.strip()!r}", n)
        if not (np.isfinite(value) and value >= 0.0):
            raise FileProblem(path, f"sensitivity {words[-1]} is not a finite number >= 0", n)
        out[key] = value
    return out


def cell_sensitivity(path: Path, nz: int, ny: int) -> np.ndarray:
    """vqn2di: the sensitivity of each model cell, (nz, ny), NaN where the
    file gives none."""
    values = read_sensitivity(path, 3)
    out = np.full((nz, ny), np.nan)
    for (ix, iz), v in values.items():
        if ix > ny or iz > nz:
            raise FileProblem(path, f"cell ({ix}, {iz}) lies outside the model's {ny} x {nz} cells")
        out[iz - 1, ix - 1] = v
    return out


def medium_sensitivity(path: Path, media: list[np.ndarray], free: np.ndarray) -> np.ndarray | None:
    """kf2d: the sensitivity of every sub-triangle from the media's values.

    media: per medium of the list (in list order) a boolean array of the
    section's shape marking its ground sub-triangles; free: which media are
    parameters.  A file that numbers the free media only (as many lines
    as there are free media, fewer than media) is read in the free media's
    order; otherwise the numbers are those of the whole list."""
    values = read_sensitivity(path, 2)
    if not media:
        return None
    numbers = sorted(k[0] for k in values)
    free_list = [m for m in range(len(media)) if free[m]]
    by_free = len(free_list) < len(media) and len(numbers) == len(free_list) \
        and numbers[-1] <= len(free_list)
    order = free_list if by_free else list(range(len(media)))
    out = np.full(media[0].shape, np.nan)
    for (number,), v in values.items():
        if number > len(order):
            raise FileProblem(path, f"medium {number}: the run has {len(order)} "
                              f"{'free media' if by_free else 'media'}")
        out[media[order[number - 1]]] = v
    return out


def faded(sensitivity: np.ndarray, threshold: float = MASK_THRESHOLD) -> np.ndarray:
    """Where the sensitivity lies below threshold times its largest value
    (ground without a value counts as below)."""
    finite = np.isfinite(sensitivity)
    if not finite.any():
        return np.zeros(sensitivity.shape, dtype=bool)
    top = np.nanmax(sensitivity)
    with np.errstate(invalid="ignore"):
        return ~(sensitivity >= threshold * top)


def investigation_depth(z_edges: np.ndarray, sensitivity: np.ndarray,
                        threshold: float = MASK_THRESHOLD) -> np.ndarray:
    """Per column (m): the bottom of the deepest face at or above the
    threshold; NaN for a column without one."""
    keep = ~faded(sensitivity, threshold) & np.isfinite(sensitivity)
    if keep.ndim == 3:                       # sub-triangles: an element counts when one of them does
        keep = keep.any(axis=2)
    out = np.full(keep.shape[1], np.nan)
    for j in range(keep.shape[1]):
        rows = np.flatnonzero(keep[:, j])
        if rows.size:
            out[j] = z_edges[rows[-1] + 1]
    return out
