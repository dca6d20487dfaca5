"""One phase convention for the responses of both programs.

kf2d works with the time factor exp(+iwt) (phases near +45 degrees over a
uniform earth), vqn2di with exp(-iwt) (near -45).  The two conventions
give complex conjugate responses: the phases and the imaginary part of the
tipper change sign, apparent resistivities and real parts stay.  The
pictures of mt2d plot and mt2d compare show every run in kf2d's
convention, SHOWN, so that the pages a user compares agree.
"""
from __future__ import annotations

import copy

from mt2d.runs.common import SiteResponses

SHOWN = "exp(+iwt)"
CONJUGATED = ("te_phase", "tm_phase", "tip_im")


def in_convention(responses: list[SiteResponses], time_factor: str, shown: str = SHOWN) -> list[SiteResponses]:
    """The responses as they are in the `shown` convention (copies when
    they are turned)."""
    if time_factor == shown:
        return responses
    out = []
    for site in responses:
        turned = copy.deepcopy(site)
        for comp in CONJUGATED:
            turned.observed[comp] = -site.observed[comp]
            turned.computed[comp] = -site.computed[comp]
        out.append(turned)
    return out
