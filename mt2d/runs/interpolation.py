"""What survey.json says of each site's data: which are interpolated
between a site's own periods rather than measured there (its
`interpolated` lists, turned into flags per component of each site's
responses), and the static-shift factors the preparation applied.
Folders without them keep no flags and no factors."""
from __future__ import annotations

from pathlib import Path

import numpy as np

from mt2d.runs.common import MODE_COMPONENTS, SiteResponses
from mt2d.survey import Survey


def mark_interpolated(folder: Path, responses: list[SiteResponses]) -> list[SiteResponses]:
    """Sets `interpolated` of the responses whose site survey.json names;
    returns the responses."""
    try:
        survey = Survey.load(Path(folder))
    except (ValueError, TypeError, KeyError):
        return responses            # the placement has said what is wrong with it
    if survey is None:
        return responses
    periods = np.asarray(survey.periods, dtype=float)
    by_name = {s.name: s for s in survey.sites}
    for r in responses:
        site = by_name.get(r.name)
        if site is None:
            continue
        r.static_shift = dict(site.static_shift)
        for mode, indices in site.interpolated.items():
            flags = np.zeros(len(r.period), dtype=bool)
            for i in indices:
                if 0 <= i < len(periods):
                    flags |= np.isclose(r.period, periods[i], rtol=1e-3)
            for comp in MODE_COMPONENTS.get(mode, ()):
                r.interpolated[comp] = flags
    return responses
