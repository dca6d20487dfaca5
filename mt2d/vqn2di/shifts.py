"""static_shifts.txt of a vqn2di run with --static-shift invert: the
static-shift factors of the last accepted model, one line per site and
inverted mode after three comment lines:

    # static-shift factors of vqn2di --static-shift invert, iteration N, penalty W
    # observed apparent resistivity = factor x the model's; phases unshifted
    # column site mode log10_factor factor data
       12 SV03 TM  -0.3010   0.5000 32

(site "-" when the folder has no site_names.txt; data: the apparent
resistivities of the site and mode in the misfit)."""
from __future__ import annotations

import re
from dataclasses import dataclass
from pathlib import Path

SHIFT_FILE = "static_shifts.txt"
_HEAD = re.compile(r"iteration (\d+), penalty (\S+)")


@dataclass
class InvertedShift:
    column: int
    site: str
    mode: str           # "TE" or "TM"
    log10: float
    factor: float
    data: int


@dataclass
class InvertedShifts:
    iteration: int
    penalty: float
    shifts: list[InvertedShift]

    def factor(self, site: str, mode: str) -> float | None:
        """The factor of a site (by name) and mode, None when it has no data."""
        for s in self.shifts:
            if s.site == site and s.mode == mode.upper() and s.data > 0:
                return s.factor
        return None


def read_shifts(folder) -> InvertedShifts | None:
    """The run folder's static_shifts.txt, None when there is none."""
    path = Path(folder) / SHIFT_FILE
    if not path.is_file():
        return None
    iteration, penalty, shifts = -1, float("nan"), []
    for number, line in enumerate(path.read_text().splitlines(), 1):
        if line.startswith("#"):
            head = _HEAD.search(line)
            if head:
                iteration, penalty = int(head.group(1)), float(head.group(2))
            continue
        words = line.split()
        if not words:
            continue
        try:
            column, site, mode, log10, factor, data = words
            shifts.append(InvertedShift(int(column), site, mode, float(log10), float(factor), int(data)))
        except ValueError as problem:
            raise ValueError(f"{path} line {number}: not 'column site mode log10_factor factor data' "
                             f"({problem})") from None
    return InvertedShifts(iteration, penalty, shifts)
