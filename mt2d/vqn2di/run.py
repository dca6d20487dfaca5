"""A finished vqn2di run folder: its settings, starting model, data and
iteration files, turned into sections, site responses and the misfit
history.

The tipper: the iteration files of a run given --tipper carry the computed
Tzy; the observed one comes from tipper.dat, the name mt2d prepare gives
the file (vqn2di_params does not name it).  Both files hold kf2d's sign;
the responses hold every value in the run's exp(-iwt), so the imaginary
part of the tipper is turned like the phases.  A tipper.dat beside
iteration files without the tipper is shown as observed, not inverted."""
from __future__ import annotations

from pathlib import Path

import numpy as np

from mt2d.errors import Mt2dError
from mt2d.vqn2di.data import read_data
from mt2d.vqn2di.iterations import Iteration, iteration_files, read_iteration
from mt2d.vqn2di.model import read_model
from mt2d.vqn2di.params import read_params, station_columns
from mt2d.vqn2di.run_options import tau_auto_note
from mt2d.vqn2di.tipper import TIPPER_FILE, read_tipper
from mt2d.runs.common import (AIR, GROUND, SEA, History, NumberedFiles, Section, SiteMark,
                              SiteResponses, empty_components)
from mt2d.runs.interpolation import mark_interpolated
from mt2d.runs.placement import place_sites
from mt2d.runs.sensitivity import FILE_NAME as SENSITIVITY_FILE, RSS_FILE_NAME, cell_sensitivity
from mt2d.runs.rmslog import FILE_NAME as RMS_LOG, read_rms_log

DEG_PER_RAD = 57.296        # the program's degrees per radian
AIR_RHO = 1.0e5             # ohm-m: cells above the surface at least this resistive are air
SEA_RHO = 0.5               # ohm-m: and at most this resistive, sea water


def _matching(perlst: np.ndarray, period: np.ndarray) -> tuple[np.ndarray, np.ndarray]:
    """Indices q into the run's periods and s into a site's periods of the
    periods they share (compared in single precision, as the program does)."""
    n_per = len(perlst)
    q = np.searchsorted(perlst.astype(np.float32), period.astype(np.float32))
    q = np.clip(q, 0, max(n_per - 1, 0))
    ok = np.isclose(perlst[q], period, rtol=1e-3) if n_per else np.zeros(len(period), bool)
    return q[ok], np.flatnonzero(ok)


class Vqn2diRun(NumberedFiles):
    program = "vqn2di"
    time_factor = "exp(-iwt)"

    def __init__(self, folder: Path):
        self.folder = Path(folder)
        self.notes: list[str] = []
        self.params = read_params(self.folder)
        p = self.params
        self.files = iteration_files(self.folder, p.modfil)
        if not self.files:
            raise Mt2dError(f"{self.folder}: no iteration file of {p.modfil} "
                            "(<model>_NNN.rit): not a finished vqn2di run")
        last = read_iteration(self.files[max(self.files)])
        model_path = self.folder / p.modfil
        self.model = read_model(model_path) if model_path.exists() else None
        if self.model is None:
            self.notes.append(f"{p.modfil} not found: every column's surface taken as the top row")
        elif (self.model.ny, self.model.nz) != (last.ny, last.nz):
            raise Mt2dError(f"{model_path}: {self.model.ny} x {self.model.nz} cells, "
                            f"but the iteration files hold {last.ny} x {last.nz}")
        self.ny, self.nz = last.ny, last.nz
        self.dy = self.model.dy if self.model else last.dy
        self.dz = self.model.dz if self.model else last.dz
        self.itop = self.model.itop if self.model else np.ones(self.ny, dtype=int)
        self.stalst = last.stalst
        self.data = {"tm": self._data(p.tmfil, p.floortm) if p.tm else None,
                     "te": self._data(p.tefil, p.floorte) if p.te else None}
        tipper_path = self.folder / TIPPER_FILE
        self.tipper = read_tipper(tipper_path) if tipper_path.is_file() else None
        self.maps = dict(zip(("tm", "te"), station_columns(
            p, self.ny, *(len(self.data[m]) if self.data[m] is not None else None for m in ("tm", "te")))))
        self.x_left = np.concatenate(([0.0], np.cumsum(self.dy)))
        centres = 0.5 * (self.x_left[:-1] + self.x_left[1:])
        station_x = centres[self.stalst - 1] if len(self.stalst) else np.zeros(0)
        self.placement = place_sites(self.folder, self.program, list(self.stalst), station_x,
                                     [f"site {p + 1}" for p in range(len(self.stalst))],
                                     -station_x[0] if len(station_x) else 0.0)
        self.notes += self.placement.notes
        tau_note = tau_auto_note(self.folder)
        self.notes += [tau_note] if tau_note else []
        self.station_x = station_x + self.placement.offset
        self.z_top = np.concatenate(([0.0], np.cumsum(self.dz)))

    def _data(self, name: str, floor: float):
        path = self.folder / name
        if not path.exists():
            self.notes.append(f"{name} not found: observed data of that mode not shown")
            return None
        return read_data(path, floor)

    # --- iterations -----------------------------------------------------
    def iteration(self, n: int | None = None) -> Iteration:
        it = read_iteration(self.file_of(n, "iteration file"))
        if (it.ny, it.nz) != (self.ny, self.nz):
            raise Mt2dError(f"{it.path}: {it.ny} x {it.nz} cells, the run has {self.ny} x {self.nz}")
        return it

    # --- model section --------------------------------------------------
    def sites(self) -> list[SiteMark]:
        return [SiteMark(name, x, self.z_top[self.itop[c - 1] - 1])
                for name, x, c in zip(self.placement.names, self.station_x, self.stalst)]

    def section(self, n: int | None = None) -> Section:
        it = self.iteration(n)
        values = it.log10_rho.copy()
        rows = np.arange(1, self.nz + 1)[:, None]
        above = rows < self.itop[None, :]
        material = np.full(values.shape, GROUND)
        material[above & (values >= np.log10(AIR_RHO))] = AIR
        material[above & (values <= np.log10(SEA_RHO))] = SEA
        values[material != GROUND] = np.nan
        section = Section(f"vqn2di {self.update_label(it.iter)}, rms {it.rms:.2f}",
                          self.x_left + self.placement.offset, self.z_top, values, material, self.sites(),
                          top_elevation=self.placement.top_elevation, ground=self.placement.from_survey)
        if it.path == self.files[max(self.files)]:   # the files are written for the last model
            for name, field in ((SENSITIVITY_FILE, "sensitivity"), (RSS_FILE_NAME, "sensitivity_rss")):
                path = self.folder / name
                if path.is_file():
                    setattr(section, field,
                            np.where(material == GROUND, cell_sensitivity(path, self.nz, self.ny), np.nan))
        return section

    # --- responses ------------------------------------------------------
    def periods(self) -> np.ndarray:
        """The run's period list, as the program builds it (distinct single-
        precision periods of both files, ascending)."""
        found: dict[np.float32, float] = {}
        for mode in ("tm", "te"):
            for site in self.data[mode] or []:
                for t in site.period:
                    found.setdefault(np.float32(t), float(t))
        return np.array([found[k] for k in sorted(found)])

    def responses(self, n: int | None = None) -> list[SiteResponses]:
        it = self.iteration(n)
        perlst = self.periods()
        if len(perlst) != len(it.periods) or (
                len(perlst) and not np.allclose(perlst, it.periods, rtol=1e-3)):
            perlst = it.periods          # data files changed since the run: take the run's periods
            self.notes.append("the data files' periods differ from the iteration file's")
        inverted = it.tip_re is not None
        if inverted and self.tipper is None:
            self.notes.append(f"the iteration files carry the tipper but {TIPPER_FILE} is not in the folder: "
                              "observed tipper not shown")
        out = []
        for p, column in enumerate(self.stalst):
            n_per = len(perlst)
            obs, err, used = empty_components(n_per), empty_components(n_per), empty_components(n_per, bool)
            calc = empty_components(n_per)
            for mode in ("tm", "te"):
                calc[f"{mode}_rho"] = getattr(it, f"{mode}_rho")[p]
                calc[f"{mode}_phase"] = getattr(it, f"{mode}_phase")[p]
                for site, col in zip(self.data[mode] or [], self.maps[mode] or []):
                    if col != column:
                        continue
                    q, s = _matching(perlst, site.period)
                    obs[f"{mode}_rho"][q] = site.rho[s]
                    obs[f"{mode}_phase"][q] = site.phase[s]
                    err[f"{mode}_rho"][q] = site.e1[s] / np.log(10.0)
                    err[f"{mode}_phase"][q] = site.e2[s] * DEG_PER_RAD
                    present = site.rho[s] != 0.0
                    used[f"{mode}_rho"][q] = present
                    used[f"{mode}_phase"][q] = present
            for mode in ("tm", "te"):
                zero = obs[f"{mode}_rho"] == 0.0
                obs[f"{mode}_rho"][zero] = np.nan
                obs[f"{mode}_phase"][zero] = np.nan
            if inverted:      # the files' tipper turned to the run's exp(-iwt): Im changes sign
                calc["tip_re"], calc["tip_im"] = it.tip_re[p], -it.tip_im[p]
            for site in self.tipper or []:
                if site.column != column:
                    continue
                q, s = _matching(perlst, site.period)
                obs["tip_re"][q], obs["tip_im"][q] = site.value[s].real, -site.value[s].imag
                err["tip_re"][q], err["tip_im"][q] = site.e_re[s], site.e_im[s]
                present = np.isfinite(site.value[s]) & inverted
                used["tip_re"][q] = present
                used["tip_im"][q] = present
            out.append(SiteResponses(self.placement.names[p], p + 1, int(column),
                                     float(self.station_x[p]), perlst.copy(), obs, err, calc, used))
        return mark_interpolated(self.folder, out)

    # --- misfit ---------------------------------------------------------
    def history(self) -> History:
        path = self.folder / RMS_LOG
        if not path.exists():
            raise Mt2dError(f"{path}: not found")
        h = read_rms_log(path)
        if h.program not in ("", self.program):
            raise Mt2dError(f"{path}: written by {h.program}, not by vqn2di")
        h.program = self.program
        h.target_rms = self.params.errtrm
        return h
