"""The computed responses of a finished run as Site records, ready for an
EDI file: one Site per station of the run.

Impedance.  Each program lists the apparent resistivity rho_a and the phase
of its TE and TM modes in the profile frame (x' along strike, y' along the
profile, z down).  With |Z| = sqrt(rho_a / (0.2 T)) in (mV/km)/nT and the
first-quadrant phases p_TE, p_TM of the EDI time convention exp(+iwt):
    Zx'y' = |Z_TE| exp(i p_TE),   Zy'x' = -|Z_TM| exp(i p_TM),   Zx'x' = Zy'y' = 0.
kf2d lists these phases as they are (exp(+iwt); its TM phase is that of
-Zyx); vqn2di works with exp(-iwt) and lists their negatives.  The tensor is
then turned back into the frame of the EDI files the run was prepared from
(x geographic north, y east): Z = R^T Z' R with R the rotation by the
survey's frame angle (impedance.rotation), which undoes the reader-side
rotation Z' = R Z R^T exactly.

Tipper (kf2d, and vqn2di run with --tipper).  kf2d's KZY is the ratio of
the vertical to the across-strike magnetic field, z down, y' along the
profile, exp(+iwt): the EDI tipper Ty' of Hz = Tx' Hx' + Ty' Hy' (Tx' = 0
in 2D).  On a vertical contact its real part points away from the
conductive side (Wiese), as the EDI convention has it.  vqn2di's Tzy is
the same ratio; its run's responses hold it in exp(-iwt), so its imaginary
part is turned back like the phases.  It is turned back with T = T' R.

Variances.  The relative error r of Z is taken from the run's observed
errors where the site has a datum (the larger of the apparent resistivity's
and the phase's: relative rho error 2 r, phase error r radians), else the
nominal NOMINAL_Z_ERROR; VAR = 2 (r |Z|)^2, the variance of the complex
element.  The diagonal elements get the mean variance of the two modes.
The tipper's sigma is the observed tipper error where there is one, else
NOMINAL_TIPPER_ERROR.  Rotation mixes the variances as independent errors
(impedance.rotate_z).

Missing values.  A mode without a computed value at a period leaves every
element it enters after the rotation missing (NaN); a period left without
any value is left out.

Positions.  A run folder prepared by `mt2d prepare` holds a survey.json:
the sites keep their names, latitudes, longitudes and elevations, and the
frame angle is the one the preparation rotated by.  Without one (or when it
does not fit the run) the positions are placeholders: the sites lie on the
equator eastwards from longitude 0 at their distances along the profile,
strike north, so that the frame angle is 0 and a new preparation finds the
same profile and strike.
"""
from __future__ import annotations

import math
import re
from dataclasses import dataclass, field

import numpy as np

from mt2d.edi.read import SIGN_KEY
from mt2d.impedance import rotate_tipper, rotate_z, rotation
from mt2d.site import Site
from mt2d.survey import Survey

NOMINAL_Z_ERROR = 0.01          # relative error of |Z| where the run has no observed datum
NOMINAL_TIPPER_ERROR = 0.01     # absolute, per part
METRES_PER_DEGREE = 111319.49   # along the equator (WGS84)
TIME_SIGN = {"exp(+iwt)": 1.0, "exp(-iwt)": -1.0}


@dataclass
class Computed:
    """The sites of one iteration of a run and what the export should say."""
    sites: list[Site]
    angle: float                  # frame angle: degrees clockwise from the files' x (north) to x'
    placeholders: bool            # positions made up (no usable survey.json)
    notes: list[str] = field(default_factory=list)


def profile_impedance(rho, phase, period, time_sign: float, mode: str) -> np.ndarray:
    """Zx'y' (TE) or Zy'x' (TM) in (mV/km)/nT and exp(+iwt) from an apparent
    resistivity (ohm-m) and a program's phase (degrees) of that mode."""
    rho, period = np.asarray(rho, float), np.asarray(period, float)
    with np.errstate(invalid="ignore"):
        size = np.sqrt(rho / (0.2 * period))
    z = size * np.exp(1j * np.radians(time_sign * np.asarray(phase, float)))
    return z if mode == "te" else -z


def relative_z_error(resp, mode: str) -> np.ndarray:
    """r of Z from a SiteResponses' observed errors of a mode; NaN where none."""
    from_rho = resp.error[f"{mode}_rho"] * math.log(10.0) / 2.0
    from_phase = np.radians(resp.error[f"{mode}_phase"])
    r = np.fmax(from_rho, from_phase)
    return np.where(r > 0, r, np.nan)


def rotate_back_z(z_prof: np.ndarray, var_prof: np.ndarray, angle: float):
    """Z = R^T Z' R and its variances; an element of the result is missing
    where it takes in a missing element of Z' with a weight that is not 0."""
    known = np.isfinite(z_prof) & np.isfinite(var_prof)
    z, var = rotate_z(np.where(known, z_prof, 0), np.where(known, var_prof, 0.0), -angle)
    w = (np.abs(rotation(-angle)) > 1e-12).astype(float)
    gone = np.einsum("ik,fkl,jl->fij", w, (~known).astype(float), w) > 0
    z[gone] = np.nan
    var[gone] = np.nan
    return z, var


def site_of(resp, time_sign: float, angle: float) -> Site | None:
    """The Site of one station's computed responses (position left unset);
    None when it has no computed value."""
    t = np.asarray(resp.period, float)
    nf = len(t)
    z_prof = np.full((nf, 2, 2), np.nan, complex)
    var_prof = np.full((nf, 2, 2), np.nan)
    for mode, (i, j) in (("te", (0, 1)), ("tm", (1, 0))):
        z = profile_impedance(resp.computed[f"{mode}_rho"], resp.computed[f"{mode}_phase"], t,
                              time_sign, mode)
        z[~(np.isfinite(z) & (np.abs(z) > 0))] = np.nan
        r = relative_z_error(resp, mode)
        z_prof[:, i, j] = z
        var_prof[:, i, j] = 2.0 * (np.where(np.isfinite(r), r, NOMINAL_Z_ERROR) * np.abs(z)) ** 2
    off = np.stack([var_prof[:, 0, 1], var_prof[:, 1, 0]])
    count = np.isfinite(off).sum(axis=0)
    diag = np.where(count > 0, np.nansum(off, axis=0) / np.maximum(count, 1), np.nan)
    for k in (0, 1):
        z_prof[:, k, k] = np.where(np.isnan(diag), np.nan, 0.0)
        var_prof[:, k, k] = diag
    z, var = rotate_back_z(z_prof, var_prof, angle)
    keep = np.isfinite(z).any(axis=(1, 2))

    tipper = tipper_var = None
    ty = resp.computed["tip_re"] + 1j * time_sign * resp.computed["tip_im"]
    if np.isfinite(ty).any():
        error = resp.error["tip_re"]
        sigma = np.where(np.isfinite(error) & (error > 0), error, NOMINAL_TIPPER_ERROR)
        t_prof = np.stack([np.where(np.isfinite(ty), 0.0, np.nan), ty], axis=1)
        tipper, tipper_var = rotate_tipper(t_prof, np.stack([2.0 * sigma ** 2] * 2, axis=1), -angle)
        keep |= np.isfinite(tipper).any(axis=1)
    if not keep.any():
        return None
    k = np.flatnonzero(keep)
    return Site(name=resp.name, lat=0.0, lon=0.0, elev=float("nan"), freq=1.0 / t[k], z=z[k], z_var=var[k],
                tipper=None if tipper is None else tipper[k],
                tipper_var=None if tipper_var is None else tipper_var[k],
                zrot=np.zeros(len(k)), trot=None if tipper is None else np.zeros(len(k)),
                header={SIGN_KEY: "exp(+iwt)"})


def placeholder_name(name: str, station: int) -> str:
    """'site 3' (a run's fallback name) becomes site_03; other names stay."""
    return f"site_{station:02d}" if re.fullmatch(r"site \d+", name) else name


def computed_sites(run, n: int | None = None) -> Computed:
    """The computed responses of iteration n (the last by default) of an
    opened run (mt2d.runs.open_run) as Site records."""
    responses = run.responses(n)
    time_sign = TIME_SIGN[run.time_factor]
    survey = Survey.load(run.folder) if run.placement.from_survey else None
    notes = []
    if survey is not None:
        angle = survey.frame_rotation()
        by_column = {s.column: s for s in survey.sites}
    else:
        angle, by_column = 0.0, {}
        notes.append("no survey.json that fits the run: positions are placeholders (on the equator "
                     "from longitude 0, at the sites' distances), strike north")
    x0 = min((r.x for r in responses), default=0.0)
    sites = []
    for resp in responses:
        site = site_of(resp, time_sign, angle)
        if site is None:
            notes.append(f"{resp.name}: no computed response, no file")
            continue
        known = by_column.get(resp.column)
        if known is not None:
            site.name, site.lat, site.lon, site.elev = known.name, known.lat, known.lon, known.elev
        else:
            site.name = placeholder_name(resp.name, resp.station)
            site.lon = (resp.x - x0) / METRES_PER_DEGREE
        sites.append(site)
    return Computed(sites, angle, survey is None, notes)
