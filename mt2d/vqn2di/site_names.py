"""site_names.txt of a vqn2di folder: the model column and the name of
each site, one "column name" line each.  vqn2di's own files name a site by
its column only; vqn2di reads this file when it is there and names the
sites on its error stream (its specified console and files stay as they
are)."""
from __future__ import annotations

SITE_NAMES = "site_names.txt"


def site_name_lines(columns, names) -> list[str]:
    return [f"{int(c)} {name}" for c, name in zip(columns, names)]
