"""The text layer of EDI files: sections, key=value lines and numbers.

An EDI file is a sequence of sections, each begun by a line whose first
non-blank character is `>`.  A data block's line carries options and its
value count, `>NAME [OPT=VAL ...] //n`, and the n numbers follow in free
format across as many lines as the writer liked.  Lines beginning `>!` are
comments; `>END` ends the file.  Names and keys are compared in upper case.

Nothing here knows what the blocks mean; mt2d.edi assembles a Site from them.
"""
from __future__ import annotations

import re
from dataclasses import dataclass, field

import numpy as np

from mt2d.errors import FileProblem

# Any |value| at or above this marks a missing number, whatever EMPTY says.
MISSING_ABOVE = 1.0e30
DEFAULT_EMPTY = 1.0e32

_SECTION = re.compile(r">\s*([^\s/]*)(.*)")
_OPTION = re.compile(r"""([A-Za-z_][\w.]*)\s*=\s*("[^"]*"|'[^']*'|[^\s"'=]+)""")
_COUNT = re.compile(r"//\s*(\S*)(.*)")
# A Fortran or C number: digits with an optional point, an optional exponent
# (E or D).  No underscores; 'nan', 'inf' and 'infinity' (any case, 'inf'
# signed) are placeholders, read as missing.
_NUMBER = re.compile(r"[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eEdD][+-]?[0-9]+)?")
_WHOLE = re.compile(r"[0-9]+")
_NON_FINITE = re.compile(r"nan|[+-]?inf(inity)?", re.IGNORECASE)


@dataclass
class Section:
    name: str                      # upper case, without '>', e.g. 'HEAD', '=MTSECT', 'ZXXR'
    line: int                      # line number of the section line (1-based)
    options: dict[str, str] = field(default_factory=dict)  # OPT=VAL of the section line
    count: int | None = None       # n of '//n'; None when the line has no '//'
    body: list[tuple[int, str]] = field(default_factory=list)  # (line, stripped text), blanks left out

    @property
    def label(self) -> str:
        return f">{self.name}"


@dataclass
class Sections:
    items: list[Section]
    end_line: int | None           # line of >END; None when the file has none


def unquote(text: str) -> str:
    text = text.strip()
    if len(text) >= 2 and text[0] == text[-1] and text[0] in "\"'":
        return text[1:-1].strip()
    return text


def split_sections(path, text: str) -> Sections:
    """Cut the text into sections; stops at >END.  Lines before the first
    section and comment lines are dropped."""
    items: list[Section] = []
    end_line = None
    for number, raw in enumerate(text.split("\n"), start=1):
        line = raw.strip()
        if not line:
            continue
        if line.startswith(">"):
            if line.startswith(">!"):
                continue
            section = _section_line(path, number, line)
            if section.name == "END":
                end_line = number
                break
            items.append(section)
        elif items:
            items[-1].body.append((number, line))
    return Sections(items, end_line)


def _section_line(path, number: int, line: str) -> Section:
    match = _SECTION.fullmatch(line)
    name, rest = match.group(1).upper(), match.group(2)
    count = None
    counted = _COUNT.search(rest)
    if counted:
        if not _WHOLE.fullmatch(counted.group(1)) or len(counted.group(1)) > 9:
            raise FileProblem(path, f">{name}: the value count '//{_shorten(counted.group(1))}' "
                                    "is not a whole number below 10^9", number)
        count = int(counted.group(1))
        rest = rest[:counted.start()] + " " + counted.group(2)  # options may follow the count
    options = {key.upper(): unquote(value) for key, value in _OPTION.findall(rest)}
    return Section(name, number, options, count)


def key_values(section: Section) -> dict[str, tuple[str, int]]:
    """KEY=VALUE lines of a section: upper-case key -> (unquoted value, line).
    A key given twice keeps its first value; lines without '=' are left out."""
    found: dict[str, tuple[str, int]] = {}
    for number, line in section.body:
        key, sep, value = line.partition("=")
        key = key.strip().upper()
        if sep and key and key not in found:
            found[key] = (unquote(value), number)
    return found


def parse_number(text: str) -> float | None:
    """A number as EDI writers print it, or None when the text is not one.
    'nan' is NaN, 'inf' and 'infinity' are infinite (any case); numbers too
    large for a double become inf."""
    if _NON_FINITE.fullmatch(text):
        return float(text)
    if not _NUMBER.fullmatch(text):
        return None
    return float(text.replace("d", "e").replace("D", "e"))


def is_missing(values, empty: float):
    """True where a value is the EMPTY marker, too large to be data, or NaN."""
    values = np.asarray(values, dtype=float)
    with np.errstate(invalid="ignore", over="ignore"):
        marked = np.abs(values - empty) <= 1.0e-6 * abs(empty)
        return marked | ~(np.abs(values) < MISSING_ABOVE)


def written_non_finite(block: Section) -> int:
    """How many of a block's values are written as NaN or INF."""
    return sum(bool(_NON_FINITE.fullmatch(token)) for _, line in block.body for token in line.split())


def block_values(path, block: Section, empty: float) -> np.ndarray:
    """The n numbers of a data block, with missing ones as NaN.  Refuses a
    block that is followed by fewer or more numbers than it announces, or
    that holds a text that is not a number."""
    values: list[float] = []
    for number, line in block.body:
        for token in line.split():
            value = parse_number(token)
            if value is None:
                raise FileProblem(path, f"{block.label}: '{_shorten(token)}' is not a number", number)
            values.append(value)
    if len(values) != block.count:
        if len(values) < block.count:
            problem = (f"{block.label} announces {block.count} values but only {len(values)} "
                       "follow before the next section (truncated or damaged file)")
        else:
            problem = f"{block.label} announces {block.count} values but {len(values)} follow"
        raise FileProblem(path, problem, block.line)
    array = np.array(values, dtype=float)
    array[is_missing(array, empty)] = np.nan
    return array


def _shorten(text: str, limit: int = 40) -> str:
    return text if len(text) <= limit else text[:limit] + "..."
