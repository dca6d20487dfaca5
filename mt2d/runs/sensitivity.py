"""sensitivity.txt and sensitivity_rss.txt: how strongly the data constrain
each part of the model.

Either program writes both into its run folder when asked (option
--sensitivity) for the last accepted model.  The first line is

    # cumulative sensitivity: error-weighted sum of |d datum / d log10 rho| over all data, divided by cell area (m^2)

or, in sensitivity_rss.txt,

    # root-sum-square sensitivity: square root of the sum of (d datum / d log10 rho / error)^2 over all data, divided by cell area (m^2)

then one line per model parameter: vqn2di `ix iz value` (1-based column and
row of the model file, earth cells only), kf2d `medium value` (the medium's
number).  The mask of the pictures uses the second (mt2d.runs.resolution);
what follows is the older, relative rule on the first.

The mask of the pictures does not compare these values directly: divided
by the area they are densities, and the thin cells at the top of a mesh
hold values decades above those of the cells kilometres down that the long
periods still resolve, so a threshold on them would follow the mesh more
than the data.  Over a layered earth the density falls about as 1/d^2
between the shortest and the longest period's skin depths (d the depth),
and faster below; the pictures use the depth-weighted value S (d + h)
(mask_measure: d the depth of the face's centre below the ground of its
column, h the thickness of that column's first ground row), whose largest
value lies near the shortest period's skin depth whatever the rows, and
fade the parts where it lies below MASK_THRESHOLD times that largest
value.  The depth of investigation is, under each column, the bottom of
the deepest ground face at or above the threshold.  With 1e-2 it lies
about where the Niblett-Bostick depth of the longest period puts it (the
survey example: 56 km against 50 km).
"""
from __future__ import annotations

from pathlib import Path

import numpy as np

from mt2d.errors import FileProblem
from mt2d.runs.common import GROUND

FILE_NAME = "sensitivity.txt"
RSS_FILE_NAME = "sensitivity_rss.txt"
HEADER = ("# cumulative sensitivity: error-weighted sum of |d datum / d log10 rho| over all data, "
          "divided by cell area (m^2)")
RSS_HEADER = ("# root-sum-square sensitivity: square root of the sum of (d datum / d log10 rho / error)^2 "
              "over all data, divided by cell area (m^2)")
_HEADINGS = {FILE_NAME: "# cumulative sensitivity", RSS_FILE_NAME: "# root-sum-square sensitivity"}
MASK_THRESHOLD = 1.0e-2      # relative to the largest depth-weighted sensitivity (mask_measure)


def read_sensitivity(path: Path | str, fields: int) -> dict[tuple[int, ...], float]:
    """The file's lines as {(ix, iz): value} (fields = 3, vqn2di) or
    {(medium,): value} (fields = 2, kf2d)."""
    path = Path(path)
    heading = _HEADINGS.get(path.name, _HEADINGS[FILE_NAME])
    try:
        lines = path.read_text().splitlines()
    except (OSError, UnicodeDecodeError) as problem:
        raise FileProblem(path, f"unreadable: {problem}") from None
    if not lines or not lines[0].startswith(heading):
        raise FileProblem(path, f"not a sensitivity file (its first line is not '{heading}: ...')", 1)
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


def mask_measure(section) -> np.ndarray | None:
    """The depth-weighted sensitivity S (d + h) of every face of a
    Section (None without sensitivities): d the depth of the face's row
    centre below the top of its column's first ground row, h that row's
    thickness."""
    if section.sensitivity is None:
        return None
    z = np.asarray(section.z_edges, float)
    ground = section.material == GROUND
    if ground.ndim == 3:                    # sub-triangles: a row is ground where one of them is
        ground = ground.any(axis=2)
    first = np.where(ground.any(axis=0), np.argmax(ground, axis=0), 0)
    top, h = z[first], np.diff(z)[first]
    mid = 0.5 * (z[:-1] + z[1:])
    weight = np.maximum(mid[:, None] - top[None, :], 0.0) + h[None, :]
    if section.sensitivity.ndim == 3:
        weight = weight[:, :, None]
    return section.sensitivity * weight


def faded(sensitivity: np.ndarray, threshold: float = MASK_THRESHOLD) -> np.ndarray:
    """Where a (depth-weighted) sensitivity lies below threshold times its
    largest value (ground without a value counts as below)."""
    finite = np.isfinite(sensitivity)
    if not finite.any():
        return np.zeros(sensitivity.shape, dtype=bool)
    top = np.nanmax(sensitivity)
    with np.errstate(invalid="ignore"):
        return ~(sensitivity >= threshold * top)
