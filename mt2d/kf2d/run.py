"""A finished kf2d inversion folder: the model deck, the control file, the
data, the snapshots of the accepted models, pt2dmt and the iteration log,
turned into sections, site responses and the misfit history."""
from __future__ import annotations

from pathlib import Path

import numpy as np

from mt2d.errors import FileProblem, Mt2dError
from mt2d.kf2d import results as kr
from mt2d.kf2d.control import read_control
from mt2d.kf2d.data import MISSING_ERROR, read_datinmt
from mt2d.kf2d.deck import AIR_CODE, SEA_CODE, Deck, read_deck
from mt2d.runs.common import (AIR, COMPONENTS, GROUND, SEA, History, NumberedFiles, Section,
                              SiteMark, SiteResponses, empty_components)
from mt2d.runs.interpolation import mark_interpolated
from mt2d.runs.placement import place_sites
from mt2d.runs.sensitivity import FILE_NAME as SENSITIVITY_FILE, RSS_FILE_NAME, medium_sensitivity
from mt2d.runs.rmslog import FILE_NAME as RMS_LOG, read_rms_log

TE_COMPONENTS = ("te_rho", "te_phase", "tip_re", "tip_im")


class Kf2dRun(NumberedFiles):
    program = "kf2d"
    time_factor = "exp(+iwt)"

    def __init__(self, folder: Path):
        self.folder = Path(folder)
        self.notes: list[str] = []
        self.deck = read_deck(self.folder / "in2dmt")
        self.control = self.log = self.stations = self.final = self.new_deck = None
        self.start_only = False   # an inversion with MAXIT = 1: the starting model's field tables
        if self.deck.nexec == 0:
            raise Mt2dError(f"{self.folder / 'in2dmt'}: NEXEC = 0, input printout only: no model was computed")
        self.forward = self.deck.nexec != 2
        if self.forward:
            self._open_forward()
        else:
            self._open_inversion()
        self.y = self.deck.y
        self.receivers = self._receivers()
        ktop = self.deck.ktop()
        self.receiver_z = self.deck.z[np.minimum(ktop[np.array(self.receivers) - 1], len(self.deck.dz))]
        fallback = self._fallback_names()
        rx = self.y[np.array(self.receivers) - 1]
        self.placement = place_sites(self.folder, self.program, self.receivers, rx - self.y[0],
                                     fallback, self.y[0])
        self.notes += self.placement.notes
        self.receiver_x = rx - self.y[0] + self.placement.offset

    def _open_forward(self) -> None:
        """A forward run: the deck's model and the field tables of the listing."""
        listing = self.folder / "ot2dmt"
        self.final = kr.read_field_tables(listing) if listing.exists() else None
        if self.final is None:
            raise Mt2dError(f"{listing}: no field tables: not a finished kf2d forward run")
        self.files = {0: listing}

    def _open_inversion(self) -> None:
        self.control = read_control(self.folder / "i2mtpr", self.folder / "i2prts") \
            if (self.folder / "i2mtpr").exists() else None
        log = self.folder / RMS_LOG
        self.log = read_rms_log(log) if log.exists() else None
        if self.log is not None and self.log.program not in ("", self.program):
            raise Mt2dError(f"{log}: written by {self.log.program}, not by kf2d")
        files = kr.snapshot_files(self.folder)
        if self.log is not None and len(self.log.iteration):
            # Snapshots left by an earlier, longer run are not this run's.
            accepted = set(self.log.file_id[self.log.accepted].tolist())
            files = {n: p for n, p in files.items() if n in accepted}
        self.files = files
        listing = self.folder / "ot2dmt"
        if not self.files:
            # MAXIT = 1 evaluates the starting model alone: no snapshot, but
            # the listing's field tables of a run without iterations.
            self.final = kr.read_field_tables(listing) if listing.exists() else None
            if self.final is None:
                raise Mt2dError(f"{self.folder}: no snapshot KFITERnnn.RIT of an accepted model: "
                                "not a finished kf2d inversion")
            self.start_only, self.files = True, {0: listing}
        data = self.folder / "datinmt"
        self.stations = read_datinmt(data, self.control) if data.exists() else None
        pt = self.folder / "pt2dmt"
        if not self.start_only:
            self.final = kr.read_pt2dmt(pt) if pt.exists() else None
        bn = self.folder / "in2dbn"
        self.new_deck = read_deck(bn) if bn.exists() else None

    def _receivers(self) -> list[int]:
        """Receiver node columns of the inverted stations, in their order."""
        irc = self.deck.irc
        if self.stations:
            numbers = [s.number for s in self.stations]
        elif self.control:
            numbers = self.control.isti
        else:
            numbers = list(range(1, len(irc) + 1))
        bad = [n for n in numbers if not 1 <= n <= len(irc)]
        if bad:
            raise Mt2dError(f"{self.folder}: station {bad[0]} is not a receiver of in2dmt "
                            f"({len(irc)} receivers)")
        return [irc[n - 1] for n in numbers]

    def _fallback_names(self) -> list[str]:
        if self.stations and all(s.name for s in self.stations):
            return [s.name for s in self.stations]
        return [f"site {n + 1}" for n in range(len(self.receivers))]

    # --- snapshots ------------------------------------------------------
    def snapshot(self, n: int | None = None) -> kr.Snapshot:
        return kr.read_snapshot(self.file_of(n, "snapshot KFITERnnn.RIT of an accepted model"))

    # --- model sections -------------------------------------------------
    def sites(self) -> list[SiteMark]:
        return [SiteMark(name, x, z) for name, x, z in
                zip(self.placement.names, self.receiver_x, self.receiver_z)]

    def _section(self, deck: Deck, rho: np.ndarray, title: str, outlines=()) -> Section:
        material = np.full(deck.codes.shape, GROUND)
        material[deck.codes == AIR_CODE] = AIR
        material[deck.codes == SEA_CODE] = SEA
        with np.errstate(divide="ignore", invalid="ignore"):
            values = np.where(material == GROUND, np.log10(rho), np.nan)
        x = deck.y - self.y[0] + self.placement.offset
        return Section(title, x, deck.z, values, material, self.sites(), list(outlines),
                       top_elevation=self.placement.top_elevation, ground=self.placement.from_survey)

    def section(self, n: int | None = None) -> Section:
        """The model of a snapshot: the deck's codes, with the resistivity of
        each medium over its ground sub-triangles (a forward run: the deck's)."""
        if self.forward or self.start_only:
            self.file_of(n, "forward run" if self.forward else "evaluated model")
            title = ("kf2d forward model in2dmt" if self.forward else
                     f"kf2d starting model in2dmt (MAXIT = 1){self._rms_of(0)}")
            return self._section(self.deck, self.deck.resistivity(), title)
        snap = self.snapshot(n)
        deck = self.deck
        rho = deck.resistivity()
        x = deck.y - self.y[0] + self.placement.offset
        outlines, media = [], []
        for value, medium, (rows_, cols_) in self._media(snap):
            rho[medium] = value
            media.append(medium)
            if rows_.stop > rows_.start and cols_.stop > cols_.start:
                outlines.append((x[cols_.start], x[cols_.stop], deck.z[rows_.start], deck.z[rows_.stop]))
        section = self._section(deck, rho, f"kf2d {self.update_label(snap.number)}{self._rms_of(snap.number)}", outlines)
        if snap.number == max(self.files):     # the files are written for the last accepted model
            for name, field in ((SENSITIVITY_FILE, "sensitivity"), (RSS_FILE_NAME, "sensitivity_rss")):
                path = self.folder / name
                if path.is_file():
                    setattr(section, field, medium_sensitivity(path, media, self._free_media(snap, media)))
        return section

    def _media(self, snap: kr.Snapshot):
        """Per medium of the snapshot, in list order: its resistivity, its
        ground sub-triangles (a mask of the deck's shape) and the deck rows
        and columns of its rectangle."""
        deck = self.deck
        ground = (deck.codes != AIR_CODE) & (deck.codes != SEA_CODE)
        nrows, ncols = deck.codes.shape[:2]
        last = self._nerpend(snap)
        for ib, row in enumerate(snap.rows):
            r1 = snap.rows[ib + 1].nerp - 1 if ib + 1 < len(snap.rows) else last
            starts = list(row.icol) + [row.icend + 1]
            for i, value in enumerate(row.rho):
                c0, c1 = starts[i], starts[i + 1] - 1
                rows_, cols_ = slice(max(row.nerp - 1, 0), min(r1, nrows)), slice(max(c0 - 1, 0), min(c1, ncols))
                medium = np.zeros(ground.shape, dtype=bool)
                medium[rows_, cols_] = ground[rows_, cols_]
                yield value, medium, (rows_, cols_)

    def media_bounds(self):
        """(resistivity, free, PMIN, PMAX) of the media of the last accepted
        model, for mt2d.runs.health; None without the control file."""
        if self.forward or self.start_only or self.control is None:
            return None
        snap = self.snapshot()
        rho = np.concatenate([np.asarray(r.rho, float) for r in snap.rows]) if snap.rows else np.zeros(0)
        free = self._free_media(snap, self.media_masks())
        return rho, free, self.control.pmin, self.control.pmax

    def media_masks(self, n: int | None = None) -> list[np.ndarray]:
        """The ground sub-triangles of every medium of a snapshot, in list order."""
        return [medium for _, medium, _ in self._media(self.snapshot(n))]

    def _free_media(self, snap: kr.Snapshot, media: list[np.ndarray]) -> np.ndarray:
        """Which media of the list are parameters: a class other than 0 in
        i2mtpr (every medium when the classes are unknown) and ground in it."""
        c = self.control
        classes = [k for r in c.rows for k in r.classes] if c is not None else []
        if len(classes) != len(media):
            classes = [1] * len(media)
        return np.array([k != 0 and m.any() for k, m in zip(classes, media)], dtype=bool)

    def deck_section(self, which: str = "in2dbn") -> Section | None:
        deck = self.new_deck if which == "in2dbn" else self.deck
        if self.forward:
            return None
        if deck is None:
            return None
        if deck.codes.shape != self.deck.codes.shape:
            raise Mt2dError(f"{deck.path}: its mesh differs from in2dmt's")
        what = "new model deck" if which == "in2dbn" else "starting model deck"
        return self._section(deck, deck.resistivity(), f"kf2d {what} {which}")

    def _nerpend(self, snap: kr.Snapshot) -> int:
        c = self.control
        if c and c.nerpend and [r.nerp for r in c.rows] == [r.nerp for r in snap.rows]:
            return c.nerpend
        # The snapshot gives the depth of the top of the last row's last element row.
        return int(np.argmin(np.abs(self.deck.z[:-1] - snap.last_row_depth_km * 1000.0))) + 1

    def _rms_of(self, number: int) -> str:
        if self.log is None:
            return ""
        hit = np.flatnonzero((self.log.file_id == number) & self.log.accepted)
        return f", rms {self.log.rms[hit[-1]]:.2f}" if len(hit) else ""

    # --- responses ------------------------------------------------------
    def _used(self, comp: str, error: np.ndarray) -> np.ndarray:
        c = self.control
        s = COMPONENTS.index(comp)
        solved = self.deck.idx in ((1, 2) if comp in TE_COMPONENTS else (1, 3))
        if c is None or c.niop[s] != 1 or not solved:
            return np.zeros(len(error), dtype=bool)
        return error < c.errmax[s]

    def responses(self, n: int | None = None) -> list[SiteResponses]:
        if self.forward or self.start_only:
            self.file_of(n, "forward run" if self.forward else "evaluated model")
            rows, final = {}, self.final
        else:
            snap = self.snapshot(n)
            rows = snap.tables
            self._check_tables(snap)
            final = self.final if (self.final is not None and snap.number == max(self.files)) else None
        out = []
        for ks, column in enumerate(self.receivers):
            station = self.stations[ks] if self.stations and ks < len(self.stations) else None
            if station is not None:
                period = station.period
            else:
                any_table = next(iter(rows.values()), None)
                sel = any_table.station == ks + 1 if any_table is not None else []
                period = 1.0 / any_table.freq[sel] if any_table is not None else 1.0 / final.freq
            nf = len(period)
            obs, err, calc = empty_components(nf), empty_components(nf), empty_components(nf)
            used = empty_components(nf, bool)
            for comp in COMPONENTS:
                table = rows.get(comp)
                if table is not None:
                    sel = table.station == ks + 1
                    idx = table.index[sel] - 1
                    keep = (idx >= 0) & (idx < nf)
                    calc[comp][idx[keep]] = table.computed[sel][keep]
                    if station is None:
                        obs[comp][idx[keep]] = table.observed[sel][keep]
                        err[comp][idx[keep]] = table.error[sel][keep]
                elif final is not None and ks < len(final.y):
                    m = min(nf, final.values[comp].shape[1])
                    calc[comp][:m] = final.values[comp][ks, :m]
                if station is not None:
                    obs[comp] = station.values[comp].copy()
                    err[comp] = station.errors[comp].copy()
                placeholder = err[comp] >= MISSING_ERROR      # a missing datum, as mt2d prepare writes it
                obs[comp][placeholder] = np.nan
                err[comp][placeholder] = np.nan
                used[comp] = self._used(comp, err[comp]) & np.isfinite(obs[comp])
            self._drop_unsolved(calc)
            out.append(SiteResponses(self.placement.names[ks], ks + 1, int(column),
                                     float(self.receiver_x[ks]), period, obs, err, calc, used))
        return mark_interpolated(self.folder, out)

    def _check_tables(self, snap: kr.Snapshot) -> None:
        """A snapshot lists every used frequency of every station for each data
        subset inverted: fewer records mean a file cut short."""
        if self.control is None or self.stations is None:
            return
        expected = sum(len(s.period) for s in self.stations)
        for s, comp in enumerate(COMPONENTS):
            if self.control.niop[s] != 1:
                continue
            got = len(snap.tables[comp].station) if comp in snap.tables else 0
            if got != expected:
                raise FileProblem(snap.path, f"the {comp} table has {got} records, "
                                  f"{expected} expected (a file cut short?)", snap.n_lines + 1)

    def _drop_unsolved(self, calc: dict[str, np.ndarray]) -> None:
        """kf2d lists zeros for a mode it did not solve (and for every response
        when no model was evaluated): no computed value there."""
        for mode, comps in (("te", TE_COMPONENTS), ("tm", ("tm_rho", "tm_phase"))):
            solved = self.deck.idx in ((1, 2) if mode == "te" else (1, 3))
            none = ~(calc[f"{mode}_rho"] > 0) | (not solved)
            for comp in comps:
                calc[comp][none] = np.nan

    # --- misfit ---------------------------------------------------------
    def history(self) -> History | None:
        """The iteration log; None for a forward run."""
        if self.forward:
            return None
        if self.log is None:
            raise Mt2dError(f"{self.folder / RMS_LOG}: not found")
        self.log.program = self.program
        self.log.target_rms = self.control.desrms if self.control else None
        return self.log
