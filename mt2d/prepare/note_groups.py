"""The EDI reader's notes of many sites, each kind once.

Notes that differ only in their numbers are one kind.  Where the numbers
differ by site, the kind is written with the range of each differing number
and followed by the sites that share each set of values, e.g.

    tipper missing (TX or TY) at 3..5 of 40 frequencies
        3: ET088, ET090; 5: ET089
"""
from __future__ import annotations

import re
from dataclasses import dataclass, field

NUMBER = re.compile(r"\d+(?:\.\d+)?")


@dataclass
class NoteKind:
    parts: list[str]                                              # the text around the numbers
    values: dict[str, tuple[str, ...]] = field(default_factory=dict)  # site -> its numbers

    @property
    def sites(self) -> list[str]:
        return list(self.values)

    def lines(self) -> tuple[str, list[tuple[str, list[str]]]]:
        """The text of the kind, and (numbers, sites) for each set of
        values when they differ by site (else an empty list)."""
        sets = list(dict.fromkeys(self.values.values()))
        if len(sets) == 1:
            return _join(self.parts, sets[0]), []
        slots = list(zip(*sets))
        varying = [i for i, slot in enumerate(slots) if len(set(slot)) > 1]
        shown = [slot[0] if i not in varying else _range(slot) for i, slot in enumerate(slots)]
        groups = sorted(sets, key=lambda v: [float(v[i]) for i in varying])
        return _join(self.parts, shown), [
            ("/".join(v[i] for i in varying), [s for s, w in self.values.items() if w == v]) for v in groups]


def _range(values) -> str:
    low = min(values, key=float)
    high = max(values, key=float)
    return f"{low}..{high}"


def _join(parts: list[str], numbers) -> str:
    return "".join(p + n for p, n in zip(parts, list(numbers) + [""]))


def group_notes(sites) -> list[NoteKind]:
    """The notes of the sites (each with .name and .notes), one NoteKind
    per kind, in the order they first occur."""
    kinds: dict[str, NoteKind] = {}
    for s in sites:
        for note in s.notes:
            parts = NUMBER.split(note)
            kind = kinds.setdefault("\0".join(parts), NoteKind(parts))
            kind.values.setdefault(s.name, tuple(NUMBER.findall(note)))
    return list(kinds.values())
