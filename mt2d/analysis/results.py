"""strike.json and the console summary of `mt2d strike`.

Numbers that are undefined (no data, no tipper) are written as null.
Angles are degrees clockwise from geographic north; "strike" is the TE
direction in 0..180.
"""
from __future__ import annotations

import json
import math

import numpy as np

from mt2d.analysis.strike import MIN_ELLIPTICITY, GroupStrike, SurveyStrike
from mt2d.analysis.tipper import MIN_TIPPER, parkinson_arrows

CONVENTIONS = {
    "angles": "degrees clockwise from geographic north",
    "strike": "TE direction (electric field along strike), 0..180",
    "strike_90": "phase tensor strike known up to 90 degrees, 0..90",
    "arrows": "real induction arrows, Parkinson convention: (-Re Tx, -Re Ty), pointing towards conductors",
    "impedance": "x north, y east, time factor exp(+iwt)",
}


def _num(v, digits: int = 3):
    v = float(v)
    return round(v, digits) if math.isfinite(v) else None


def _list(a, digits: int = 3) -> list:
    return [_num(v, digits) for v in np.asarray(a, float)]


def group_dict(g: GroupStrike) -> dict:
    return {
        "label": g.label,
        "strike": _num(g.strike, 2),
        "resolved": g.resolved,
        "alternative": None if g.resolved else _num(g.alternative, 2),
        "impedance_strike": g.impedance.as_dict(),
        "tipper_strike": g.tipper.as_dict(),
        "tipper_difference": _num(g.tipper_misfit, 2),
        "swift_strike": g.swift.as_dict(),
        "n_data": g.n_data,
        "n_3d": g.n_3d,
        "share_3d": _num(g.share_3d, 4),
    }


def site_dict(s, place: dict) -> dict:
    out = {"name": s.name, "lat": s.lat, "lon": s.lon, **place,
           "period": _list(s.period, 8),
           "phi_max": _list(s.pt.phi_max), "phi_min": _list(s.pt.phi_min),
           "alpha": _list(s.pt.alpha), "beta": _list(s.pt.beta), "ellipticity": _list(s.pt.ellipticity, 4),
           "pt_azimuth": _list(s.pt.azimuth), "strike_90": _list(s.pt.strike90),
           "strike": _list(s.resolved()),
           "swift_strike": _list(s.swift), "swift_skew": _list(s.swift_skew, 4),
           "bahr_skew": _list(s.bahr, 4),
           "tipper_strike": _list(s.tipper_strike), "tipper_size": _list(s.tipper_size, 4)}
    if s.tipper is not None:
        arrows = parkinson_arrows(s.tipper)
        out["arrow_north"], out["arrow_east"] = _list(arrows.north, 4), _list(arrows.east, 4)
    return out


def result_dict(survey: SurveyStrike, header: dict, places: list[dict]) -> dict:
    return {**header,
            "conventions": CONVENTIONS,
            "beta_max": survey.beta_max,
            "min_ellipticity": MIN_ELLIPTICITY,
            "min_tipper": MIN_TIPPER,
            "line": group_dict(survey.line),
            "decades": [{"decade": k, "period_min": 10.0 ** k, "period_max": 10.0 ** (k + 1),
                         **group_dict(g)} for k, g in zip(survey.decade_k, survey.by_decade)],
            "sites": [site_dict(s, p) for s, p in zip(survey.sites, places)]}


def write_json(path, result: dict) -> None:
    path.write_text(json.dumps(result, indent=1) + "\n")


def _angle(v: float) -> str:
    return f"{v:6.1f}" if math.isfinite(v) else "     -"


def group_line(g: GroupStrike) -> str:
    if not math.isfinite(g.strike):
        strike = "  none (no 2D data)"
    elif g.resolved:
        strike = f"{_angle(g.strike)}            "
    else:
        strike = f"{_angle(g.strike)} or {g.alternative:5.1f}  "
    share = f"{100 * g.share_3d:5.0f} %" if math.isfinite(g.share_3d) else "      -"
    return (f"  {g.label:<16} {strike} {_angle(g.impedance.spread)} {g.impedance.count:5d} "
            f"{_angle(g.tipper.mean)} {_angle(g.tipper.spread)} {_angle(g.swift.mean)}  {share}")


def summary_lines(survey: SurveyStrike, head: list[str]) -> list[str]:
    out = list(head)
    out += [f"Strike (TE direction, degrees clockwise from geographic north); "
            f"3D: |beta| > {survey.beta_max:g} deg",
            "  periods          strike             spread  used tipper spread  Swift  3D share",
            group_line(survey.line)]
    out += [group_line(g) for g in survey.by_decade]
    line = survey.line
    if line.resolved:
        out.append(f"  the tipper resolves the 90-degree ambiguity; it lies {line.tipper_misfit:.0f} deg from "
                   "the line's strike")
    elif math.isfinite(line.strike):
        out.append("  no tipper: the strike is unresolved (either direction of the two may be the TE direction)")
    out.append("  spread: circular standard deviation of the sites' phase tensor strikes (used: data neither "
               f"3D nor 1D-like, ellipticity >= {MIN_ELLIPTICITY:g}); Swift: for comparison")
    return out
