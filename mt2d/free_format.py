"""Values for the programs' free-format records: numbers with seven
significant digits (as many as a single-precision reader keeps) and lists
spread over records of a few values each."""
from __future__ import annotations


def num(x: float) -> str:
    return "%.7g" % x


def records(values, per_record: int = 10) -> list[str]:
    values = list(values)
    return [" ".join(values[i:i + per_record]) for i in range(0, len(values), per_record)]
