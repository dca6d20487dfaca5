"""Which sites go into the prepared folders: chosen by name, thinned
evenly along the profile, one of two sites at the same place kept."""
from __future__ import annotations

import numpy as np

from mt2d.errors import Mt2dError

MIN_SEPARATION = 1.0   # m along the profile: closer sites would share a column


def by_name(names: list[str], wanted: list[str]) -> list[int]:
    """Indices of the wanted names, in the order of `names`; an unknown
    name is an error that lists the names there are."""
    known = {n.upper(): i for i, n in enumerate(names)}
    missing = [w for w in wanted if w.upper() not in known]
    if missing:
        raise Mt2dError(f"--sites: no site named {', '.join(missing)} "
                        f"(the sites are {', '.join(sorted(names))})")
    return sorted({known[w.upper()] for w in wanted})


def thin(distance: np.ndarray, n: int) -> list[int]:
    """Indices of n sites spread evenly: the site nearest each of n evenly
    spaced distances from the first site to the last, each used once."""
    m = len(distance)
    if n < 2:
        raise Mt2dError(f"--thin {n}: keep at least two sites")
    if n >= m:
        return list(range(m))
    order = list(np.argsort(distance))
    targets = np.linspace(distance[order[0]], distance[order[-1]], n)
    chosen: list[int] = []
    for t in targets:
        free = [i for i in order if i not in chosen]
        chosen.append(min(free, key=lambda i: abs(distance[i] - t)))
    return sorted(chosen, key=lambda i: distance[i])


def coincident(distance: np.ndarray, names: list[str]) -> dict[int, str]:
    """Sites within MIN_SEPARATION of an earlier one along the profile
    (ordered by distance): index -> reason."""
    order = np.argsort(distance, kind="stable")
    out = {}
    keep = order[0] if len(order) else None
    for i in order[1:]:
        if distance[i] - distance[keep] < MIN_SEPARATION:
            out[int(i)] = f"at the same place along the profile as {names[keep]}"
        else:
            keep = i
    return out
