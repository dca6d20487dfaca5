"""What both programs' runs give the pictures and the EDI export: a model
section, the responses at each site and the misfit history.

Coordinates are metres: x is the distance along the profile (survey.json's
distances when the folder has one), z the depth below the top of the mesh,
increasing downwards.  Apparent resistivities are ohm-m, phases degrees in
the program's own convention (kf2d exp(+iwt), phases near +45 over a
uniform earth; vqn2di exp(-iwt), near -45), periods seconds.
"""
from __future__ import annotations

from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

from mt2d.errors import Mt2dError

# Materials of a model cell or sub-triangle.
GROUND, AIR, SEA = 0, 1, 2

# Components of the responses at a site, in the order the pictures show them.
COMPONENTS = ("te_rho", "te_phase", "tm_rho", "tm_phase", "tip_re", "tip_im")
RHO_COMPONENTS = ("te_rho", "tm_rho")
# The components of each mode (and of the tipper).
MODE_COMPONENTS = {"te": ("te_rho", "te_phase"), "tm": ("tm_rho", "tm_phase"), "tipper": ("tip_re", "tip_im")}


@dataclass
class SiteMark:
    name: str
    x: float          # m along the profile
    z: float          # m, depth of the site (the ground or sea floor it stands on)


@dataclass
class Section:
    """A resistivity section: rectangular cells (vqn2di) or elements of four
    sub-triangles (kf2d).  values and material have the shape (nz, nx) for
    cells and (nz, nx, 4) for sub-triangles, in the order top, left,
    bottom, right."""
    title: str
    x_edges: np.ndarray          # (nx + 1,) m
    z_edges: np.ndarray          # (nz + 1,) m, increasing downwards
    log10_rho: np.ndarray        # log10 of ohm-m; NaN where material is not GROUND
    material: np.ndarray         # GROUND, AIR or SEA
    sites: list[SiteMark] = field(default_factory=list)
    outlines: list[tuple[float, float, float, float]] = field(default_factory=list)  # x0, x1, z0, z1 of media
    sensitivity: np.ndarray | None = None   # shaped like log10_rho, from sensitivity.txt when the run wrote it
    sensitivity_rss: np.ndarray | None = None   # the same from sensitivity_rss.txt
    # How depth 0 stands to the ground: the elevation (m) of the mesh's top,
    # the highest ground, when the mesh carries the topography; None when
    # the surface is flat (depth below the ground) or the run was not placed
    # by a survey.json ("ground" False: the model's own depth).
    top_elevation: float | None = None
    ground: bool = False

    @property
    def triangles(self) -> bool:
        return self.log10_rho.ndim == 3


@dataclass
class SiteResponses:
    """Observed and computed responses at one site, NaN where there is none.

    Errors: of log10 of the apparent resistivity for te_rho and tm_rho,
    degrees for the phases, absolute for the tipper parts.  `used` marks
    the data that enter the program's misfit."""
    name: str
    station: int                 # 1-based position among the run's stations
    column: int                  # vqn2di: model column; kf2d: receiver node column
    x: float                     # m along the profile
    period: np.ndarray           # (np,) s
    observed: dict[str, np.ndarray]
    error: dict[str, np.ndarray]
    computed: dict[str, np.ndarray]
    used: dict[str, np.ndarray]
    interpolated: dict[str, np.ndarray] = field(default_factory=dict)   # per component, when survey.json tells
    static_shift: dict[str, dict[str, float]] = field(default_factory=dict)  # survey.json's, per mode

    def residual(self, comp: str) -> np.ndarray:
        """Observed minus computed over the error (NaN where a datum is not used)."""
        obs, calc, err = self.observed[comp], self.computed[comp], self.error[comp]
        with np.errstate(divide="ignore", invalid="ignore"):
            if comp in RHO_COMPONENTS:
                r = np.log10(obs / calc) / err
            else:
                r = (obs - calc) / err
        return np.where(self.used[comp] & np.isfinite(r), r, np.nan)

    def shift_label(self) -> str:
        """The static-shift factors the preparation applied to the data
        ("" without the correction), e.g. "static shift TE /2.10, TM not
        applied (7.2)"."""
        parts = []
        for mode in ("te", "tm"):
            f = self.static_shift.get(mode)
            if f is None:
                continue
            if f["applied"] == f["estimated"]:
                parts.append(f"{mode.upper()} /{f['applied']:.2f}")
            else:
                parts.append(f"{mode.upper()} not applied ({f['estimated']:.2f})")
        return "static shift " + ", ".join(parts) if parts else ""

    def has(self, comp: str) -> bool:
        return bool(np.isfinite(self.observed[comp]).any() or np.isfinite(self.computed[comp]).any())


def empty_components(n: int, dtype=float) -> dict[str, np.ndarray]:
    if dtype is bool:
        return {c: np.zeros(n, dtype=bool) for c in COMPONENTS}
    return {c: np.full(n, np.nan) for c in COMPONENTS}


@dataclass
class History:
    """The misfit of every model a run wrote to zhb_ITER_rms.log."""
    program: str
    iteration: np.ndarray        # ITER of each line
    rms: np.ndarray              # RMSERR
    accepted: np.ndarray         # bool: kf2d NEDWN = 1; vqn2di: every line
    objective: np.ndarray        # kf2d OBJFUN, vqn2di chi square
    marquardt: np.ndarray | None = None     # kf2d FMRQ in force
    file_id: np.ndarray | None = None       # kf2d snapshot number of the line
    chi2_desired: np.ndarray | None = None  # vqn2di
    target_rms: float | None = None         # DESRMS or errtrm, when known

    @property
    def update(self) -> np.ndarray:
        """The number of the model of each line among the models after the
        start (0 = the start): kf2d's snapshot number ITER - 1, vqn2di's
        iteration; the number in the name of the model's file."""
        return self.file_id if self.file_id is not None else self.iteration


class NumberedFiles:
    """The files of a run numbered by iteration (vqn2di's iteration files,
    kf2d's snapshots): self.files maps the number to the path."""
    folder: Path
    files: dict[int, Path]

    @property
    def iterations(self) -> list[int]:
        return list(self.files)

    def update_label(self, n: int) -> str:
        """"update N (its file)": the N-th model after the start."""
        name = self.files[n].name if n in self.files else "no file"
        return f"update {n}{', the start' if n == 0 else ''} ({name})"

    def file_of(self, n: int | None, what: str) -> Path:
        """The file of iteration n (the last when None); what names it in the refusal."""
        if n is None:
            n = max(self.files)
        if n not in self.files:
            raise Mt2dError(f"{self.folder}: no {what} for iteration {n} "
                            f"(there are {', '.join(map(str, self.files))})")
        return self.files[n]
