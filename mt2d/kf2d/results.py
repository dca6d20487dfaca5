"""Readers of what a kf2d inversion writes: the snapshots KFITERnnn.RIT (media
resistivities and the observed and computed response tables of an accepted
model), pt2dmt (the final computed responses) and the response tables of
the listing ot2dmt.
"""
from __future__ import annotations

import re
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

from mt2d.records import RecordReader, fixed_fields

SNAPSHOT = re.compile(r"KFITER(\d{3,})\.RIT")

# Titles of the six response tables and the components they hold.
TABLE_TITLES = {
    "TE MODE APPARENT RESISTIVITY": "te_rho",
    "TE MODE IMPEDANCE PHASE": "te_phase",
    "TM MODE APPARENT RESISTIVITY": "tm_rho",
    "TM MODE IMPEDANCE PHASE": "tm_phase",
    "TE MODE REAL(TIPPER)": "tip_re",
    "TE MODE IMAG(TIPPER)": "tip_im",
}
_TABLE_WIDTHS = [1, 2, 4, 9, 4, 11, 11, 11, 11, 11]
_TABLE_KINDS = "xiirirrrrr"


@dataclass
class Table:
    """One response table: a row per station and used frequency."""
    station: np.ndarray       # IS, 1-based
    column: np.ndarray        # NRL, receiver node column
    y: np.ndarray             # m
    index: np.ndarray         # IF, the frequency's number
    freq: np.ndarray          # Hz
    observed: np.ndarray
    error: np.ndarray
    computed: np.ndarray


def read_tables(r: RecordReader) -> dict[str, Table]:
    """The response tables of a snapshot, from the reader's position to the
    end of the file."""
    tables: dict[str, list] = {}
    current = None
    while not r.at_end():
        line = r.record()
        title = line.strip()
        if title in TABLE_TITLES:
            current = tables.setdefault(TABLE_TITLES[title], [])
        elif not title or title.startswith("IS NRL") or title == "OBSERVED AND COMPUTED MT RESPONSES":
            continue
        elif current is not None and re.match(r"^ [ 0-9]\d[ 0-9]{3}\d", line):
            current.append(fixed_fields(line, _TABLE_WIDTHS, _TABLE_KINDS, r, "a response table record"))
        else:
            raise r.problem(f"not a record of the response tables: {title[:40]!r}")
    out = {}
    for comp, rows in tables.items():
        a = np.array(rows, dtype=float).reshape(-1, 9)
        out[comp] = Table(a[:, 0].astype(int), a[:, 1].astype(int), a[:, 2], a[:, 3].astype(int),
                          a[:, 4], a[:, 5], a[:, 6], a[:, 7])
    return out


@dataclass
class SnapshotRow:
    nerp: int
    depth_km: float
    icol: list[int]
    icend: int
    rho: np.ndarray           # ohm-m of the row's media, left to right


@dataclass
class Snapshot:
    path: Path
    number: int               # nnn of the name: the ITER - 1 of the accepted model
    nmedt: int
    rows: list[SnapshotRow]
    last_row_depth_km: float  # depth of the top of the last element row of the last parameter row
    tables: dict[str, Table] = field(default_factory=dict)
    n_lines: int = 0          # records in the file


def read_snapshot(path: Path) -> Snapshot:
    r = RecordReader(path)
    nprow, nmedt = r.free_ints(2, "NPROW and NMEDT")
    if nprow < 0 or nmedt < 0:
        raise r.problem(f"NPROW = {nprow}, NMEDT = {nmedt}")
    rows = []
    for ib in range(1, nprow + 1):
        nerp, nppr, depth = r.required(r.free("iir", f"parameter row {ib}"), f"parameter row {ib}")
        cols = r.free_ints(nppr + 1, f"the columns of parameter row {ib}")
        rho = r.free_reals(nppr, f"the resistivities of parameter row {ib}") if nppr else np.zeros(0)
        rows.append(SnapshotRow(nerp, depth, cols[:-1], cols[-1], rho))
    (last,) = r.free_reals(1, "the depth of the last row")
    m = SNAPSHOT.fullmatch(Path(path).name)
    tables = read_tables(r)
    return Snapshot(Path(path), int(m.group(1)) if m else -1, nmedt, rows, float(last), tables, len(r.lines))


def snapshot_files(folder: Path) -> dict[int, Path]:
    found = {}
    for path in Path(folder).glob("KFITER*.RIT"):
        m = SNAPSHOT.fullmatch(path.name)
        if m:
            found[int(m.group(1))] = path
    return dict(sorted(found.items()))


@dataclass
class FinalResponses:
    """pt2dmt: the computed responses of the last accepted model at the
    inverted receivers (all six components)."""
    y: np.ndarray             # (nrc,) m
    freq: np.ndarray          # (nfreq,) Hz
    values: dict[str, np.ndarray]   # (nrc, nfreq) per component


def read_pt2dmt(path: Path) -> FinalResponses | None:
    """None for the empty pt2dmt of a run that wrote no final outputs."""
    r = RecordReader(path)
    if not "".join(r.lines).strip():
        return None
    nrc, nfreq = fixed_fields(r.record(), [4, 4], "ii", r, "NRC and NFREQ")
    if nrc < 0 or nfreq < 0:
        raise r.problem(f"NRC = {nrc}, NFREQ = {nfreq}")
    y = np.zeros(nrc)
    a = np.zeros((nrc, nfreq, 7))
    for ir in range(nrc):
        r.record(f"the number of receiver {ir + 1}")
        _, y[ir] = fixed_fields(r.record(), [4, 10], "ir", r, "NFREQ and Y")
        for f in range(nfreq):
            a[ir, f] = fixed_fields(r.record(f"the responses of receiver {ir + 1}"),
                                    [12, 8, 12, 8, 1, 8, 8, 12], "rrrrxrrr", r, "a response record")
    names = ("te_rho", "te_phase", "tm_rho", "tm_phase", "tip_re", "tip_im")
    values = {name: a[:, :, i] for i, name in enumerate(names)}
    return FinalResponses(y * 1000.0, a[0, :, 6] if nrc else np.zeros(nfreq), values)


_FIELD_WIDTHS = [3, 4, 12] + [10] * 8 + [2, 11, 7]
_FIELD_KINDS = "iir" + "r" * 8 + "xrr"


def read_field_tables(path: Path) -> FinalResponses | None:
    """The field tables of the listing of a run without iterations (a forward
    run): per frequency a TE and a TM table, a record per receiver.  None
    when the listing has none."""
    r = RecordReader(path)
    freq: list[float] = []
    rows: dict[tuple[int, str], list] = {}
    mode = None
    while not r.at_end():
        line = r.record()
        m = re.match(r"\s+FREQUENCY\s+\d+\s+OF\s+\d+\s+IS :(.*)$", line)
        if m:
            freq.append(fixed_fields(m.group(1), [len(m.group(1))], "r", r, "the frequency")[0])
            mode = None
        elif line.startswith("NRC NRN"):
            mode = "te" if "RE(EXN)" in line else "tm"
        elif mode and freq and re.match(r"^[ 0-9]{2}\d[ 0-9]{3}\d", line):
            rows.setdefault((len(freq) - 1, mode), []).append(
                fixed_fields(line, _FIELD_WIDTHS, _FIELD_KINDS, r, "a field table record"))
        elif mode and line.strip() and not line.startswith(" "):
            mode = None
    if not rows:
        return None
    nrc = max(len(v) for v in rows.values())
    values = {c: np.full((nrc, len(freq)), np.nan) for c in
              ("te_rho", "te_phase", "tm_rho", "tm_phase", "tip_re", "tip_im")}
    y = np.full(nrc, np.nan)
    for (f, mode), recs in rows.items():
        for rec in recs:
            ir = rec[0] - 1
            if not 0 <= ir < nrc:
                raise r.problem(f"receiver number {rec[0]} in a field table")
            y[ir] = rec[2]
            values[f"{mode}_rho"][ir, f], values[f"{mode}_phase"][ir, f] = rec[11], rec[12]
            if mode == "te":
                values["tip_re"][ir, f], values["tip_im"][ir, f] = rec[9], rec[10]
    return FinalResponses(y, np.array(freq), values)
