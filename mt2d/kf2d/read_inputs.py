"""Readers of kf2d's decks and control files: the model deck (in2dmt, and
in2dbn, the new deck an inversion writes), the inversion control file
(i2mtpr, listed or generated rows; i2prts, the generated rows in listed
form) and the observed data datinmt.

Lengths are metres (the decks give kilometres), resistivities ohm-m,
phases degrees in kf2d's exp(+iwt) convention: the TM phase of datinmt is
held 180 degrees up, as kf2d holds it.
"""
from __future__ import annotations

from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

from mt2d.records import RecordReader

ALPHABET = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
AIR_CODE, SEA_CODE = 0, 61
SEA_RHO = 1.0 / 3.333333   # ohm-m
NAIR_TE = 10               # air rows kf2d puts above the mesh when TE is solved


@dataclass
class Deck:
    """A model deck.  Earth element rows only (the air rows kf2d adds above
    a TE mesh are not part of the deck); codes[k, j, t] is the code index
    of sub-triangle t (0 top, 1 left, 2 bottom, 3 right) of earth element
    row k and element column j."""
    path: Path
    title: str
    idx: int
    nodey: int
    nexec: int
    res: np.ndarray           # (NRES,) ohm-m
    freq: np.ndarray          # (NFREQ,) Hz
    dy: np.ndarray            # (NODEY - 1,) m
    dz: np.ndarray            # (earth rows,) m
    irc: list[int]            # receiver node columns (1-based)
    nref: int
    codes: np.ndarray         # (earth rows, NODEY - 1, 4) code indices

    @property
    def nair(self) -> int:
        return NAIR_TE if self.idx in (1, 2) else 0

    @property
    def y(self) -> np.ndarray:
        """Node column coordinates, m, 0 at column NREF."""
        y = np.concatenate(([0.0], np.cumsum(self.dy)))
        return y - y[self.nref - 1]

    @property
    def z(self) -> np.ndarray:
        """Earth node row depths, m, 0 at the surface row."""
        return np.concatenate(([0.0], np.cumsum(self.dz)))

    def resistivity(self) -> np.ndarray:
        """Ohm-m of every earth sub-triangle (NaN for air; sea water 0.3)."""
        table = np.full(len(ALPHABET), np.nan)
        table[1:len(self.res) + 1] = self.res
        table[SEA_CODE] = SEA_RHO
        table[AIR_CODE] = np.nan
        return table[self.codes]

    def ktop(self) -> np.ndarray:
        """Per node column, the earth rows from the surface down that are air
        on both sides of the column or sea on both sides."""
        nodey, rows = self.nodey, self.codes.shape[0]
        ktop = np.zeros(nodey, dtype=int)
        for j in range(1, nodey - 1):          # inner node columns (0-based)
            n = 0
            while n < rows:
                right_of_left = self.codes[n, j - 1, 3]
                left_of_right = self.codes[n, j, 1]
                if right_of_left == left_of_right and right_of_left in (AIR_CODE, SEA_CODE):
                    n += 1
                else:
                    break
            ktop[j] = n
        if nodey >= 3:
            ktop[0], ktop[-1] = ktop[1], ktop[-2]
        return ktop


def read_deck(path: Path) -> Deck:
    r = RecordReader(path)
    title = r.record("the title").rstrip()
    idx, nodey, nodez, nres, nfreq, nexec = r.free_ints(6, "the control record")
    if nodey < 2 or nodez < 2 or nres < 0 or nfreq < 0:
        raise r.problem(f"mesh of {nodey} x {nodez} nodes, {nres} resistivities, {nfreq} frequencies")
    if nres > 61:
        raise r.problem(f"NRES = {nres} exceeds 61")
    res = r.free_reals(nres, "the resistivity table") if nres else np.zeros(0)
    freq = r.free_reals(nfreq, "the frequencies") if nfreq else np.zeros(0)
    dy = r.free_reals(nodey - 1, "the element column widths") * 1000.0
    dz = r.free_reals(nodez - 1, "the element row heights") * 1000.0
    (nrc,) = r.free_ints(1, "the receiver count")
    r.next -= 1    # NRC, the columns and NREF are one read
    values = r.free_ints(nrc + 2, "the receivers and NREF")
    irc, nref = values[1:-1], values[-1]
    if not 1 <= nref <= nodey or any(not 1 <= c <= nodey for c in irc):
        raise r.problem(f"receiver or reference column outside 1..{nodey}")
    if (dy <= 0).any() or (dz <= 0).any():
        raise r.problem("element widths and heights must be positive")
    codes = np.zeros((nodez - 1, nodey - 1, 4), dtype=int)
    for k in range(nodez - 1):
        for t in range(4):
            line = r.record(f"the codes of earth row {k + 1}")[:nodey - 1].ljust(nodey - 1)
            codes[k, :, t] = [max(ALPHABET.find(c), 0) for c in line]
    used = np.unique(codes)
    undefined = [ALPHABET[i] for i in used if i not in (AIR_CODE, SEA_CODE) and i > nres]
    if undefined:
        raise r.problem(f"code(s) {' '.join(undefined)} above the {nres} resistivities of the table")
    return Deck(Path(path), title, idx, nodey, nexec, res, freq, dy, dz, irc, nref, codes)


@dataclass
class MediaRow:
    nerp: int                 # first earth row of the parameter row (1-based)
    icol: list[int]           # first element column of each medium
    icend: int                # last element column of the last medium
    classes: list[int] = field(default_factory=list)


@dataclass
class Control:
    """i2mtpr: what the inversion used and, when listed (or when i2prts
    holds the generated ones), its parameter rows."""
    path: Path
    maxit: int
    nprow: int
    istrt: int
    igen: int
    desrms: float
    damp: float
    fmrq: float
    iout: int
    niop: list[int]           # TE rho, TE phase, TM rho, TM phase, Re tipper, Im tipper
    errmax: list[float]
    ifmin: int
    ifmax: int
    isti: list[int]           # stations of the deck's receiver list that were inverted
    rows: list[MediaRow] = field(default_factory=list)   # empty when generated and no i2prts
    nerpend: int | None = None


def read_control(path: Path, i2prts: Path | None = None) -> Control:
    r = RecordReader(path)
    maxit, nprow, istrt, igen = r.free_ints(4, "MAXIT, NPROW, ISTRT, IGEN")
    desrms, damp, fmrq, iout = r.required(r.free("rrri", "DESRMS, DAMP, FMRQ, IOUT"), "record 2")
    niop = r.free_ints(6, "NIOP")
    errmax = list(r.free_reals(6, "ERRMAX"))
    ifmin, ifmax, _pmin, _pmax, _wfac = r.required(r.free("iirrr", "IFMIN ... WFAC"), "record 5")
    (nsti,) = r.free_ints(1, "NSTI")
    r.next -= 1
    isti = r.free_ints(nsti + 1, "the stations included")[1:]
    control = Control(Path(path), maxit, nprow, istrt, igen, desrms, damp, fmrq, iout, niop,
                      errmax, ifmin, ifmax, isti)
    if igen == 0:
        control.rows, control.nerpend = _listed_rows(r, nprow)
    elif i2prts is not None and Path(i2prts).exists():
        generated = read_control(i2prts)
        control.rows, control.nerpend = generated.rows, generated.nerpend
    return control


def _listed_rows(r: RecordReader, nprow: int) -> tuple[list[MediaRow], int]:
    (ncls,) = r.free_ints(1, "NCLS")
    r.next -= 1
    r.free("i" + "r" * ncls, "the class weights")
    rows = []
    for ib in range(1, nprow + 1):
        nerp, nppr = r.free_ints(2, f"NERP and NPPR of parameter row {ib}")
        cols = r.free_ints(nppr + 1, f"the columns of parameter row {ib}")
        classes = r.free_ints(nppr, f"the classes of parameter row {ib}")
        rows.append(MediaRow(nerp, cols[:-1], cols[-1], classes))
    (nerpend,) = r.free_ints(1, "NERPEND")
    return rows, nerpend


@dataclass
class Station:
    name: str
    number: int               # position of the block in the file (deck receiver number)
    period: np.ndarray        # (nf,) s, the used frequencies
    values: dict[str, np.ndarray]   # te_rho, tm_rho, te_phase, tm_phase, tip_re, tip_im
    errors: dict[str, np.ndarray]   # log10 rho errors, phase degrees, tipper (one for both parts)


def read_datinmt(path: Path, control: Control | None = None) -> list[Station]:
    """The station blocks kf2d uses, read as kf2d reads them: with a control
    file the stations ISTI and the frequencies IFMIN..IFMAX (blocks after
    the last chosen one are not read), without one every block and every
    frequency."""
    r = RecordReader(path)
    (nsd,) = r.free_ints(1, "the number of station blocks")
    isti = control.isti if control else list(range(1, nsd + 1))
    ifmin, ifmax = (control.ifmin, control.ifmax) if control else (1, 10 ** 9)
    stations, ks = [], 0
    for isd in range(1, nsd + 1):
        if ks >= len(isti):
            break
        name = r.record(f"the name of station block {isd}")[:12].strip()
        r.free_ints(1, f"the number of station block {isd}")
        (nfd,) = r.free_ints(1, f"the frequency count of station block {isd}")
        rows = []
        for f in range(1, nfd + 1):
            rec = [r.free_reals(n, f"record {i + 1} of frequency {f} of station block {isd}")
                   for i, n in enumerate((5, 4, 4, 4, 6))]
            if ifmin <= f <= ifmax and isd == isti[ks]:
                rows.append(rec)
        if rows:
            a = lambda rec_no, col: np.array([row[rec_no][col] for row in rows])  # noqa: E731
            values = {"te_rho": a(0, 2), "tm_rho": a(1, 0), "te_phase": a(2, 2),
                      "tm_phase": a(3, 0) + 180.0, "tip_re": a(4, 3), "tip_im": a(4, 4)}
            errors = {"te_rho": a(0, 3), "tm_rho": a(1, 1), "te_phase": a(2, 3),
                      "tm_phase": a(3, 1), "tip_re": a(4, 5), "tip_im": a(4, 5)}
            stations.append(Station(name, isd, a(0, 4), values, errors))
            ks += 1
    return stations
