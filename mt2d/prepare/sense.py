"""Options checked against each other and against the survey they are
used on; each refusal names the option and its value.

    check_errors(o)                    floors above 100 % (50 % of |Z|: twice that for the
                                       apparent resistivity), --max-error not above --floor,
                                       errors written outside the programs' range
    check_strike(o, azimuth)           a strike (nearly) along the profile, unless meant
    check_extent(o, ...)               a mesh much wider or deeper than the profile is long:
                                       refused when an option made it so, else a warning
"""
from __future__ import annotations

import math

from mt2d.errors import Mt2dError
from mt2d.limits import DATA_ERROR

STRIKE_MARGIN = 20.0     # degrees between a given strike and the profile's azimuth
EXTENT_FACTOR = 20.0     # largest mesh width or depth, in profile lengths


def check_errors(o) -> None:
    if o.floor is not None and o.floor > 100.0:
        raise Mt2dError(f"--floor {o.floor:g}: an error floor above 100 % of |Z| (a phase floor of "
                        f"{math.degrees(o.floor / 100.0):.0f} degrees) leaves the data no weight")
    if o.floor is not None and o.floor > 50.0:
        raise Mt2dError(f"--floor {o.floor:g}: the apparent resistivity floor would be {2 * o.floor:g} %, "
                        "above the 100 % vqn2di takes")
    if o.floor is not None and o.max_error is not None and o.max_error <= o.floor:
        raise Mt2dError(f"--max-error {o.max_error:g}: must lie above the error floor (--floor {o.floor:g} %), "
                        "or no datum is kept")
    tipper_cap = getattr(o, "max_tipper_error", None)
    if tipper_cap is not None and o.tipper_floor is not None and tipper_cap <= o.tipper_floor:
        raise Mt2dError(f"--max-tipper-error {tipper_cap:g}: must lie above the tipper error floor "
                        f"(--tipper-floor {o.tipper_floor:g}), or no tipper datum is kept")
    _check_written_errors(o)


def _check_written_errors(o) -> None:
    """The errors written stay in the range the programs accept: a relative
    error r of Z is written as 2 r / ln 10 (kf2d, log10 rho) up to 57.3 r
    (kf2d, phase degrees)."""
    low, high = DATA_ERROR.lo / (2.0 / math.log(10.0)), DATA_ERROR.hi / math.degrees(1.0)
    for name, rel in (("floor", o.floor / 100.0), ("max-error", o.max_error / 100.0)):
        if rel is not None and math.isfinite(rel) and not low <= rel <= high:
            raise Mt2dError(f"--{name} {100 * rel:g}: the errors written from it would lie outside "
                            f"the programs' range {DATA_ERROR.text}; give {100 * low:.3g} .. "
                            f"{100 * high:.3g} percent")
    if math.isfinite(o.tipper_floor) and not DATA_ERROR.holds(o.tipper_floor):
        raise Mt2dError(f"--tipper-floor {o.tipper_floor:g}: outside the programs' range {DATA_ERROR.text}")


def angle_between_lines(a: float, b: float) -> float:
    """Angle in 0..90 degrees between two lines of azimuths a and b."""
    return abs((a - b + 90.0) % 180.0 - 90.0)


def check_strike(o, azimuth: float) -> None:
    if o.strike is None or o.strike_along_profile:
        return
    apart = angle_between_lines(o.strike, azimuth)
    if apart < STRIKE_MARGIN:
        raise Mt2dError(f"--strike {o.strike:g}: lies {apart:.1f} degrees from the profile's azimuth "
                        f"{azimuth:.1f} (less than {STRIKE_MARGIN:g}), so TE and TM would swap roles; "
                        "give --strike-along-profile if that is meant")


def check_extent(o, width: float, depth: float, profile_length: float, longest_period: float,
                 rho_long: float, first_row: float) -> str | None:
    """A mesh wider or deeper than EXTENT_FACTOR profile lengths: refused
    when an option made it so (the refusal names it); when the data alone
    did (long periods in resistive ground), the warning to print."""
    limit = EXTENT_FACTOR * profile_length
    if width <= limit and depth <= limit:
        return None
    what = (f"the mesh would be {width / 1000:.0f} km wide and {depth / 1000:.0f} km deep, more than "
            f"{EXTENT_FACTOR:g} times the profile length ({profile_length / 1000:.1f} km)")
    defaults = type(o)()
    if depth > limit and first_row > limit / 4 and o.first_row != defaults.first_row:
        cause = f"--first-row {o.first_row:g} (a first row {first_row / 1000:.0f} km thick)"
    elif o.padding > defaults.padding:
        cause = f"--padding {o.padding:g} (skin depths at the longest period)"
    elif o.rho_background is not None:
        cause = f"--rho-background {o.rho_background:g}"
    elif o.max_error != defaults.max_error:
        cause = f"--max-error {o.max_error:g} (the data it keeps give {rho_long:.3g} ohm-m at the longest period)"
    else:
        return (f"{what.replace('would be', 'is')}: the longest period {longest_period:.4g} s in "
                f"{rho_long:.3g} ohm-m needs that padding; --period-list with shorter periods or "
                "--rho-background makes it smaller")
    raise Mt2dError(f"{what}: caused by {cause}")
