"""Reading the programs' text records: free-format (list-directed) reads and
fixed-width fields, with the file and line of every problem.

A free-format read starts at the beginning of the next record and takes as
many records as it needs; whatever is left on its last record is skipped.
Values are separated by blanks, commas or the end of a record; ``r*v`` is r
copies of v, ``r*`` r null values, and a slash ends the read (the values not
yet read are null, returned as None).  A complex value is ``(re,im)``.
"""
from __future__ import annotations

import re
from pathlib import Path

import numpy as np

from mt2d.errors import FileProblem

_TOKEN = re.compile(r"""\s*(?:
      (?:(?P<cplx>\(\s*[^(),/\s]+\s*,\s*[^(),/\s]+\s*\))   # (re,im)
       | (?P<quoted>'[^']*'|"[^"]*")                      # a quoted string
       | (?P<slash>/)                                     # end of the read
       | (?P<word>[^\s,/]+)                               # a number, r*v or r*
      )(?:\s*,)?                                          # and its separator
    | (?P<null>,)                                         # a null value between two commas
    )""", re.VERBOSE)


def to_float(text: str) -> float:
    """A real field as the programs write it: Fortran's D exponents, the
    exponent without its letter of three-digit exponents (1.000-120),
    asterisks of a value that did not fit (NaN)."""
    t = text.strip()
    if not t or set(t) == {"*"}:
        return float("nan")
    t = t.replace("D", "E").replace("d", "e")
    try:
        return float(t)
    except ValueError:
        m = re.fullmatch(r"([-+]?[0-9.]+)([-+][0-9]{3})", t)
        if m:
            return float(f"{m.group(1)}E{m.group(2)}")
        raise


class RecordReader:
    """The records of one text file, read in order, as a program reads them."""

    def __init__(self, path: Path | str, text: str | None = None):
        self.path = Path(path)
        if text is None:
            try:
                text = self.path.read_text(errors="replace")
            except OSError as problem:
                raise FileProblem(self.path, f"cannot be read ({problem.strerror})") from None
        self.lines = text.splitlines()
        self.next = 0          # index of the next record to read

    # --- positions and problems ---------------------------------------
    @property
    def line_no(self) -> int:
        """1-based number of the last record read (0 before the first)."""
        return self.next

    def problem(self, what: str, line: int | None = None) -> FileProblem:
        return FileProblem(self.path, what, self.line_no if line is None else line)

    def at_end(self) -> bool:
        return self.next >= len(self.lines)

    # --- formatted records --------------------------------------------
    def record(self, what: str = "a record") -> str:
        """The next record as it stands (an "(A)" read)."""
        if self.at_end():
            raise FileProblem(self.path, f"ends before {what}", len(self.lines) + 1)
        line = self.lines[self.next]
        self.next += 1
        return line

    # --- free-format reads --------------------------------------------
    def free(self, kinds: str, what: str = "values") -> list:
        """One free-format read of len(kinds) values: 'i' integer, 'r' real,
        'c' complex, 's' character.  Null values come back as None."""
        out: list = []
        first = True
        while len(out) < len(kinds):
            line = self.record(what if first else f"the rest of {what}")
            first = False
            pos = 0
            while pos < len(line) and len(out) < len(kinds):
                m = _TOKEN.match(line, pos)
                if not m or m.end() == pos:
                    if line[pos:].strip() == "":
                        break
                    raise self.problem(f"cannot read {what}: unexpected text {line[pos:].strip()!r}")
                pos = m.end()
                if m.group("slash"):
                    return out + [None] * (len(kinds) - len(out))
                if m.group("null"):
                    out.append(None)
                    continue
                if m.group("cplx"):
                    out.append(self._convert(m.group("cplx"), kinds[len(out)], what))
                    continue
                token = m.group("quoted") or m.group("word")
                count, value = 1, token
                rep = re.fullmatch(r"([0-9]+)\*(.*)", token)
                if rep:
                    count, value = int(rep.group(1)), rep.group(2)
                for _ in range(count):
                    if len(out) == len(kinds):
                        break
                    out.append(None if value == "" else self._convert(value, kinds[len(out)], what))
        return out

    def free_ints(self, n: int, what: str) -> list[int]:
        return self.required(self.free("i" * n, what), what)

    def free_reals(self, n: int, what: str) -> np.ndarray:
        return np.array(self.required(self.free("r" * n, what), what), dtype=float)

    def required(self, values: list, what: str) -> list:
        if any(v is None for v in values):
            raise self.problem(f"{what}: {sum(v is None for v in values)} value(s) missing")
        return values

    def _convert(self, token: str, kind: str, what: str):
        try:
            if kind == "i":
                return int(token)
            if kind == "r":
                return to_float(token)
            if kind == "c":
                m = re.fullmatch(r"\(\s*([^,]+?)\s*,\s*([^)]+?)\s*\)", token)
                if not m:
                    raise ValueError
                return complex(to_float(m.group(1)), to_float(m.group(2)))
            if kind == "s":
                return token.strip("'\"")
        except ValueError:
            pass
        name = {"i": "an integer", "r": "a number", "c": "a complex pair (re,im)", "s": "text"}[kind]
        raise self.problem(f"cannot read {what}: {token!r} is not {name}")


def fixed_fields(line: str, widths: list[int], kinds: str, reader: RecordReader, what: str) -> list:
    """The values of fixed-width fields (blanks skipped with 'x'); asterisks
    and empty real fields read as NaN."""
    out, pos = [], 0
    for width, kind in zip(widths, kinds):
        field = line[pos:pos + width]
        pos += width
        if kind == "x":
            continue
        try:
            if kind == "i":
                out.append(int(field) if field.strip() and "*" not in field else -1)
            else:
                out.append(to_float(field))
        except ValueError:
            raise reader.problem(f"cannot read {what}: field {field.strip()!r}") from None
    return out


def split_numbers(line: str, n: int, reader: RecordReader, what: str) -> list[float]:
    """n blank-separated numbers of one record (asterisks read as NaN)."""
    parts = line.split()
    if len(parts) < n:
        raise reader.problem(f"{what}: {n} values expected, {len(parts)} found")
    try:
        return [to_float(p) for p in parts[:n]]
    except ValueError:
        raise reader.problem(f"cannot read {what}: {line.strip()!r}") from None
