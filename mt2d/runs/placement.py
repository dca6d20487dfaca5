"""Where a run's sites are along the profile and what they are called.

A run folder prepared by `mt2d prepare` has a survey.json whose sites carry
the program's column of each site and its distance along the profile: the
model coordinates are shifted so that the sites fall at those distances,
and the sites take their names.  Without a survey.json (or with one that
does not fit the run) the program's own coordinates stay and the sites are
named by the fallback names given.
"""
from __future__ import annotations

from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

from mt2d.survey import Survey


@dataclass
class Placement:
    offset: float                 # m added to the model coordinate to give the distance
    names: list[str]              # name of each site, in the run's station order
    from_survey: bool
    notes: list[str] = field(default_factory=list)
    top_elevation: float | None = None   # m, of the mesh's top when it carries the ground (survey.json)


def place_sites(folder: Path, program: str, columns: list[int], model_x: np.ndarray,
                fallback_names: list[str], default_offset: float) -> Placement:
    """columns: the program's column of each station (vqn2di model column,
    kf2d receiver node column); model_x: their model coordinates in m."""
    notes: list[str] = []
    try:
        survey = Survey.load(Path(folder))
    except (ValueError, TypeError, KeyError) as problem:
        survey = None
        notes.append(f"survey.json not used: {problem}")
    if survey is not None and survey.program != program:
        notes.append(f"survey.json is for {survey.program}, not {program}: not used")
        survey = None
    if survey is not None:
        by_column = {s.column: s for s in survey.sites}
        matched = [(i, by_column[c]) for i, c in enumerate(columns) if c in by_column]
        if matched:
            shifts = np.array([s.distance - model_x[i] for i, s in matched])
            if np.ptp(shifts) <= 1.0:
                names = list(fallback_names)
                for i, s in matched:
                    names[i] = s.name
                return Placement(float(np.median(shifts)), names, True, notes, survey.model_top_elevation)
            notes.append("survey.json distances do not fit the model's site columns: not used")
        else:
            notes.append("survey.json names no site at the run's columns: not used")
    return Placement(default_offset, list(fallback_names), False, notes)
