"""EDI reader: one station's impedance and tipper as real writers produce them.

Reads the SEG MT/EMAP interchange format (impedance section) into a Site:
frequencies in the file's order, Z from ZijR/ZijI/Zij.VAR, the tipper from
TXR.EXP/TXI.EXP/TXVAR.EXP (or TXR/TXI/TX.VAR) and likewise for TY, the
rotation angles ZROT and TROT, the position from LAT/LONG (or LON) of
>HEAD, else REFLAT/REFLONG of >=DEFINEMEAS, in D:M:S (fields may be padded
with blanks) or decimal degrees.  Values equal to EMPTY (default 1e32), of
magnitude 1e30 and above, NaN or INF are missing and become NaN.  Blocks
it does not use (RHO/PHS, strike, coherence, spectra ...) are skipped.

The Site holds north/east values under exp(+iwt): values in axes turned
by ZROT/TROT are turned back and exp(-iwt) values conjugated
(mt2d.edi.frame).  A tipper is left out when the channels lack Hz or it
is zeros with zero variance throughout; a frequency that is missing, not
positive or repeated and holds no data is a placeholder, left out.
Sites of a folder that share a DATAID are named by their files.

A file it cannot use raises FileProblem naming the file, the line when
known, and the problem.  Besides unreadable text, these are refused:
  - no >HEAD, no >END (an incomplete file), no impedance blocks
    (spectra-only and RHO/PHS-only files), no >FREQ;
  - a used block without '//n', with a count other than the number of
    frequencies, with an NFREQ= option that disagrees with its count, given
    twice (also under both spellings, e.g. TXR and TXR.EXP), or followed by
    fewer or more numbers than it announces;
  - an impedance or tipper element with one or two of its three blocks
    missing (an element with none of them is kept as NaN, with a note);
  - frequencies that are missing, not positive or given twice and hold data;
  - NFREQ of >=MTSECT other than the number of frequencies;
  - no position, or a latitude/longitude/elevation/EMPTY that is not a number.
A negative variance is kept as missing (NaN), with a note.
"""
from __future__ import annotations

import re
from pathlib import Path

import numpy as np

from mt2d.edi.frame import (conjugated, recorded_hz, stated_axes, tipper_placeholders,
                            turn_back)
from mt2d.edi.text import (DEFAULT_EMPTY, Section, Sections, block_values, key_values,
                           parse_number, split_sections, unquote, written_non_finite)
from mt2d.errors import FileProblem
from mt2d.folders import MARKER
from mt2d.site import Site

SIGN_KEY = "SIGN_CONVENTION"   # Site.header key holding "exp(+iwt)" or "exp(-iwt)"

# Z element -> its (row, column) and its blocks: real part, imaginary part, variance.
Z_ELEMENTS = {name: (row, col, (f"Z{name}R", f"Z{name}I", f"Z{name}.VAR"))
              for name, row, col in (("XX", 0, 0), ("XY", 0, 1), ("YX", 1, 0), ("YY", 1, 1))}
# Tipper element -> its column and its blocks; each block has the spellings
# writers use, the first being the one this package writes.
T_ELEMENTS = {
    "TX": (0, (("TXR.EXP", "TXR"), ("TXI.EXP", "TXI"), ("TXVAR.EXP", "TX.VAR", "TXVAR"))),
    "TY": (1, (("TYR.EXP", "TYR"), ("TYI.EXP", "TYI"), ("TYVAR.EXP", "TY.VAR", "TYVAR"))),
}
ROTATIONS = {"ZROT": ("ZROT",), "TROT": ("TROT", "TROT.EXP")}

# spelling in the file -> the name used below
_CANONICAL = {"FREQ": "FREQ"}
_CANONICAL.update({b: b for _, _, blocks in Z_ELEMENTS.values() for b in blocks})
_CANONICAL.update({s: spellings[0] for _, blocks in T_ELEMENTS.values()
                   for spellings in blocks for s in spellings})
_CANONICAL.update({s: name for name, spellings in ROTATIONS.items() for s in spellings})

_DMS = re.compile(r"([+-]?)([0-9]{1,3}):([0-9]+(?:\.[0-9]*)?)(?::([0-9]+(?:\.[0-9]*)?))?")
_SIGN_STATEMENT = re.compile(r"sign[\s_]*convention\s*[:=]\s*(.*)", re.IGNORECASE)


def read_edi(path) -> Site:
    """The Site of one EDI file; FileProblem when the file cannot be used."""
    path = Path(path)
    try:
        raw = path.read_bytes()
    except OSError as failure:
        raise FileProblem(path, f"cannot be read ({failure.strerror or failure})") from None
    text = raw.decode("utf-8", errors="replace").lstrip("\ufeff")
    return _Reader(path, split_sections(path, text)).site()


def read_edi_folder(folder) -> tuple[list[Site], list[FileProblem]]:
    """Every *.edi file of a folder (any case of the suffix), by file name.
    Returns the sites read and the refusals of the files that could not be
    used; one bad file never stops the others.  A folder that is missing or
    holds no EDI file raises FileProblem."""
    folder = Path(folder)
    if not folder.is_dir():
        raise FileProblem(folder, "is not a folder" if folder.exists() else "no such folder")
    files = _folder_files(folder, True)
    if not files:
        raise FileProblem(folder, "no EDI files (*.edi) in this folder")
    sites: list[Site] = []
    refused: list[FileProblem] = []
    for file in files:
        try:
            sites.append(read_edi(file))
        except FileProblem as problem:
            refused.append(problem)
    name_by_file(sites)
    return sites, refused


def name_by_file(sites: list[Site]) -> None:
    """Sites whose DATAID another file of the folder shares (an
    organisation's name, say) are named by their file name, with a note."""
    count: dict[str, int] = {}
    for site in sites:
        count[site.name.upper()] = count.get(site.name.upper(), 0) + 1
    for site in sites:
        shared = count[site.name.upper()]
        if shared > 1:
            site.notes.append(f"DATAID \"{site.name}\" is shared by {shared} files: named by "
                              "the file name")
            site.name = Path(site.source).stem
def left_out(folder) -> list[Path]:
    """The files of a folder that read_edi_folder leaves out for their
    extension (a.txt, a.edi.bak ...), by name; mt2d's own marker file aside."""
    return [p for p in _folder_files(Path(folder), False) if p.name != MARKER]


def _folder_files(folder: Path, edi: bool) -> list[Path]:
    """The files of a folder with (edi) or without the suffix .edi, any case."""
    return sorted((p for p in folder.iterdir() if (p.suffix.lower() == ".edi") == edi and p.is_file()),
                  key=lambda p: p.name)


class _Reader:
    """One file's sections turned into a Site; the checks in the order a
    user would want to hear about them."""

    def __init__(self, path: Path, sections: Sections):
        self.path = path
        self.sections = sections.items
        self.end_line = sections.end_line
        self.empty = DEFAULT_EMPTY          # until >HEAD says otherwise
        self.notes: list[str] = []

    def refuse(self, problem: str, line: int | None = None):
        raise FileProblem(self.path, problem, line)

    def first(self, name: str) -> Section | None:
        return next((s for s in self.sections if s.name == name), None)

    # --- assembly -----------------------------------------------------------

    def site(self) -> Site:
        head_section = self.first("HEAD")
        if head_section is None:
            self.refuse("no >HEAD section: not an EDI file")
        head = key_values(head_section)
        meas = key_values(self.first("=DEFINEMEAS") or Section("=DEFINEMEAS", 0))
        self.empty = self.number_key(head, "EMPTY", DEFAULT_EMPTY)

        blocks = self.used_blocks()
        values = {name: block_values(self.path, block, self.empty)
                  for name, block in blocks.items()}
        if self.end_line is None:
            self.refuse("no >END line: the file is incomplete")
        if not any(b in blocks for _, _, names in Z_ELEMENTS.values() for b in names):
            self.refuse(self.why_no_impedance())
        if "FREQ" not in blocks:
            self.refuse("no >FREQ block: the frequencies are not given")
        nfreq = len(values["FREQ"])
        if nfreq == 0:
            self.refuse(">FREQ //0: no frequencies", blocks["FREQ"].line)
        for block in blocks.values():
            self.check_count(block, nfreq)
        self.check_mtsect(nfreq)
        self.note_written_placeholders(blocks)

        z, z_var = self.impedance(blocks, values, nfreq)
        tipper, tipper_var = self.tipper(blocks, values, nfreq)
        tipper, tipper_var = self.recorded_tipper(tipper, tipper_var)
        keep = self.frequency_rows(blocks["FREQ"], values["FREQ"], z, tipper)
        freq, z, z_var = values["FREQ"][keep], z[keep], z_var[keep]
        if tipper is not None:
            tipper, tipper_var = tipper[keep], tipper_var[keep]
        zrot = values["ZROT"][keep] if "ZROT" in values else None
        trot = values["TROT"][keep] if "TROT" in values and tipper is not None else None
        lat, lon, elev = self.position(head, meas)
        self.note_rotation("ZROT", zrot)
        if tipper is not None:
            self.note_rotation("TROT", trot)
        header = {key: value for key, (value, _) in head.items()}
        header[SIGN_KEY] = self.sign_convention(z)
        z, tipper, applied = conjugated(header[SIGN_KEY], z, tipper)
        geographic = stated_axes(head, self.sections)
        z_turned = turn_back("ZROT", z, z_var, zrot, geographic)
        applied += z_turned.applied
        t_axes = None
        if tipper is not None:
            t_turned = turn_back("TROT", tipper, tipper_var, trot, geographic)
            tipper, tipper_var, t_axes = t_turned.values, t_turned.variances, t_turned.axes
            applied += t_turned.applied
        self.note_missing(z, tipper)
        self.note_channels()
        name = header.get("DATAID", "") or self.path.stem
        return Site(name=name, lat=lat, lon=lon, elev=elev, freq=freq, z=z_turned.values,
                    z_var=z_turned.variances, tipper=tipper, tipper_var=tipper_var, zrot=zrot,
                    trot=trot, header=header, source=str(self.path), notes=self.notes,
                    z_axes=z_turned.axes, t_axes=t_axes, applied=applied)

    def used_blocks(self) -> dict[str, Section]:
        """The blocks this reader uses, under their canonical names; the
        others are listed in a note."""
        used: dict[str, Section] = {}
        skipped: list[str] = []
        for section in self.sections:
            canonical = _CANONICAL.get(section.name)
            if canonical is None:
                if section.count is not None and section.name not in skipped:
                    skipped.append(section.name)
                continue
            if canonical in used:
                self.refuse(f"{section.label} repeats {used[canonical].label} of line "
                            f"{used[canonical].line}: which one holds the data is not clear",
                            section.line)
            if section.count is None:
                self.refuse(f"{section.label} has no value count (//n)", section.line)
            used[canonical] = section
        if skipped:
            self.notes.append(f"blocks not used: {' '.join(skipped)}")
        return used

    def why_no_impedance(self) -> str:
        names = {s.name for s in self.sections}
        if names & {"=SPECTRASECT", "SPECTRA"}:
            return ("no impedance blocks (ZXXR ... ZYY.VAR): the file holds spectra "
                    "(>=SPECTRASECT), which this reader does not use")
        if any(n.startswith(("RHO", "PHS")) for n in names):
            return ("no impedance blocks (ZXXR ... ZYY.VAR): only apparent resistivity and "
                    "phase, which this reader does not use")
        return "no impedance blocks (ZXXR ... ZYY.VAR)"

    # --- values ---------------------------------------------------------------

    def check_count(self, block: Section, nfreq: int):
        if block.count != nfreq:
            self.refuse(f"{block.label} has //{block.count} values but >FREQ has {nfreq} "
                        "frequencies", block.line)
        stated = block.options.get("NFREQ")
        if stated is not None and parse_number(stated) != block.count:
            self.refuse(f"{block.label} states NFREQ={stated} but has //{block.count}", block.line)

    def frequency_rows(self, block: Section, freq: np.ndarray, z, tipper) -> np.ndarray:
        """The rows to keep: a frequency that is missing, not positive or
        given twice is a placeholder when its row holds no data, and is left
        out with a note; with data it is a reason to refuse the file."""
        empty_row = np.isnan(z).all(axis=(1, 2))
        if tipper is not None:
            empty_row &= np.isnan(tipper).all(axis=1)
        bad = ~(freq > 0)
        unique, counts = np.unique(freq[~bad], return_counts=True)
        repeated = np.isin(freq, unique[counts > 1])
        placeholder = (bad | repeated) & empty_row
        kept = freq[~placeholder]
        wrong = np.flatnonzero(~(freq > 0) & ~placeholder)
        if wrong.size:
            self.refuse(f">FREQ: frequency {wrong[0] + 1} of {freq.size} is missing or not "
                        "positive", block.line)
        unique, counts = np.unique(kept, return_counts=True)
        if np.any(counts > 1):
            self.refuse(f">FREQ: {unique[counts > 1][0]:g} Hz is given twice", block.line)
        if kept.size == 0:
            self.refuse(">FREQ: no frequency holds data")
        if placeholder.any():
            self.notes.append(f"{int(placeholder.sum())} placeholder frequencies (missing, not "
                              "positive or repeated, without data) left out")
        return ~placeholder

    def note_written_placeholders(self, blocks):
        count = sum(written_non_finite(b) for b in blocks.values())
        if count:
            self.notes.append(f"INF or NaN written {count} times: read as missing")

    def recorded_tipper(self, tipper, tipper_var):
        """The tipper, or None where the file has none in fact: no Hz channel
        among its channels, or zeros with zero variance throughout (frequencies
        holding such zeros are missing)."""
        if tipper is None:
            return None, None
        hz = recorded_hz(self.sections)
        if hz is False:
            self.notes.append("no tipper in the file: tipper blocks present but no Hz channel "
                              "in >=DEFINEMEAS")
            return None, None
        zero = tipper_placeholders(tipper, tipper_var)
        if zero.all():
            self.notes.append("no tipper in the file: tipper blocks hold zeros with zero variance")
            return None, None
        if zero.any():
            tipper, tipper_var = tipper.copy(), tipper_var.copy()
            tipper[zero], tipper_var[zero] = complex(np.nan, np.nan), np.nan
            self.notes.append(f"tipper zero with zero variance at {int(zero.sum())} frequencies: "
                              "taken as missing")
        return tipper, tipper_var

    def check_mtsect(self, nfreq: int):
        mtsect = self.first("=MTSECT")
        if mtsect is None:
            return
        stated = key_values(mtsect).get("NFREQ")
        if stated is not None:
            value, line = stated
            if parse_number(value) != nfreq:
                self.refuse(f">=MTSECT states NFREQ={value} but >FREQ has {nfreq} "
                            "frequencies", line)

    def elements(self, blocks, values, elements: dict[str, tuple[str, str, str]], kind):
        """element -> (value, variance) for each element whose three blocks
        (real, imaginary, variance) are all present; refuses an element with
        some of them missing; an element with none of them is left out."""
        found = {}
        for element, names in elements.items():
            present = [n for n in names if n in blocks]
            if not present:
                continue
            if len(present) < 3:
                missing = " or ".join(">" + n for n in names if n not in blocks)
                self.refuse(f"{kind} {element} is incomplete: no {missing} block beside "
                            f"{blocks[present[0]].label}", blocks[present[0]].line)
            real, imag, var = (values[n] for n in names)
            value = real + 1j * imag
            gone = np.isnan(value)                     # either part missing
            value[gone] = complex(np.nan, np.nan)
            var = var.copy()
            var[gone] = np.nan
            negative = var < 0
            if negative.any():
                self.notes.append(f"{blocks[names[2]].label} negative at {negative.sum()} "
                                  "frequencies: taken as missing")
                var[negative] = np.nan
            found[element] = (value, var)
        absent = [e for e in elements if e not in found]
        if found and absent:
            self.notes.append(f"no {kind} blocks for {' '.join(absent)}: missing (NaN) at "
                              "every frequency")
        return found

    def impedance(self, blocks, values, nfreq):
        names = {e: blocks_ for e, (_, _, blocks_) in Z_ELEMENTS.items()}
        z = np.full((nfreq, 2, 2), np.nan, dtype=complex)
        z_var = np.full((nfreq, 2, 2), np.nan)
        for element, (value, var) in self.elements(blocks, values, names, "impedance").items():
            row, col, _ = Z_ELEMENTS[element]
            z[:, row, col], z_var[:, row, col] = value, var
        return z, z_var

    def tipper(self, blocks, values, nfreq):
        names = {e: tuple(s[0] for s in spellings) for e, (_, spellings) in T_ELEMENTS.items()}
        found = self.elements(blocks, values, names, "tipper")
        if not found:
            return None, None
        tipper = np.full((nfreq, 2), np.nan, dtype=complex)
        tipper_var = np.full((nfreq, 2), np.nan)
        for element, (value, var) in found.items():
            col = T_ELEMENTS[element][0]
            tipper[:, col], tipper_var[:, col] = value, var
        return tipper, tipper_var

    # --- header -------------------------------------------------------------

    def number_key(self, keys, key, default):
        if key not in keys:
            return default
        text, line = keys[key]
        value = parse_number(text)
        if value is None or not np.isfinite(value):
            self.refuse(f"{key}={text}: not a number", line)
        return value

    def position(self, head, meas):
        lat = self.coordinate(head, ("LAT",), meas, ("REFLAT",), 90.0)
        lon = self.coordinate(head, ("LONG", "LON"), meas, ("REFLONG", "REFLON"), 360.0)
        if lat is None or lon is None:
            self.refuse("no position: LAT and LONG (or LON) are not both in >HEAD, nor REFLAT "
                        "and REFLONG in >=DEFINEMEAS")
        if lon > 180.0:
            lon -= 360.0
            self.notes.append("longitude given from 0 to 360 degrees: taken as "
                              f"{lon:.6f} (east positive)")
        elev = self.number_key(head, "ELEV", None)
        if elev is None:
            elev = self.number_key(meas, "REFELEV", float("nan"))
        return lat, lon, elev

    def coordinate(self, head, keys, meas, ref_keys, limit):
        for source, names, section in ((head, keys, ">HEAD"), (meas, ref_keys, ">=DEFINEMEAS")):
            for key in names:
                if key in source:
                    text, line = source[key]
                    degrees = parse_angle(text)
                    if degrees is None:
                        self.refuse(f"{key}={text}: not an angle in degrees (D:M:S or decimal)",
                                    line)
                    if not -limit <= degrees <= limit:
                        low = -limit if limit == 90.0 else -180
                        self.refuse(f"{key}={text}: outside {low:g} to {limit:g} degrees", line)
                    if section != ">HEAD":
                        self.notes.append(f"position from {key} of {section}")
                    return degrees
        return None

    def sign_convention(self, z) -> str:
        """The time dependence the file states (>HEAD or >INFO), else
        exp(+iwt); a note says which, and whether the phases agree."""
        sign, where = None, None
        for section in self.sections:
            if section.name not in ("HEAD", "INFO"):
                continue
            for line, text in section.body:
                match = _SIGN_STATEMENT.search(text)
                if match:
                    sign, where = _sign_of(match.group(1)), (section.label, line, match.group(1))
                    break
            if where:
                break
        if where and sign:
            convention = f"exp({sign}iwt)"
            self.notes.append(f"sign convention {convention}, stated in {where[0]} line {where[1]}")
        else:
            convention = "exp(+iwt)"
            said = f" ('{where[2].strip()}' not understood)" if where else ""
            self.notes.append(f"sign convention not stated{said}: {convention} assumed")
        # Under exp(+iwt) a 1D or 2D earth puts Zxy in the first quadrant and
        # Zyx in the third: Im Zxy > 0 > Im Zyx.
        with np.errstate(invalid="ignore"):
            agree = np.sum((z[:, 0, 1].imag > 0) & (z[:, 1, 0].imag < 0))
            oppose = np.sum((z[:, 0, 1].imag < 0) & (z[:, 1, 0].imag > 0))
        if (convention == "exp(+iwt)" and oppose > agree) or (convention == "exp(-iwt)" and agree > oppose):
            self.notes.append(f"the phases of Zxy and Zyx at most frequencies suggest the other "
                              f"sign convention than {convention}")
        return convention

    def note_rotation(self, name, angles):
        if angles is None:
            self.notes.append(f"no {name} block: the frame of the data is not stated")
            return
        known = angles[np.isfinite(angles)]
        if known.size == 0:
            self.notes.append(f"{name} missing at every frequency")
        elif known.size == angles.size and np.ptp(known) == 0:
            self.notes.append(f"{name} {known[0]:g} degrees at every frequency")
        else:
            self.notes.append(f"{name} from {known.min():g} to {known.max():g} degrees")

    def note_missing(self, z, tipper):
        nfreq = z.shape[0]
        z_gaps = int(np.sum(np.isnan(z).all(axis=(1, 2))))
        if z_gaps:
            self.notes.append(f"impedance missing at {z_gaps} of {nfreq} frequencies")
        if tipper is not None:
            t_gaps = int(np.sum(np.isnan(tipper).any(axis=1)))
            if t_gaps:
                self.notes.append(f"tipper missing (TX or TY) at {t_gaps} of {nfreq} frequencies")

    def note_channels(self):
        """>=MTSECT names the channel of each role by its ID in the >HMEAS and
        >EMEAS lines; IDs are compared as numbers.  For information only."""
        mtsect = self.first("=MTSECT")
        if mtsect is None:
            return
        channels = {}
        for section in self.sections:
            if section.name in ("HMEAS", "EMEAS") and "ID" in section.options:
                channels[parse_number(section.options["ID"])] = section.options.get("CHTYPE", "").upper()
        roles = key_values(mtsect)
        for role in ("HX", "HY", "HZ", "EX", "EY"):
            if role not in roles:
                continue
            text, _ = roles[role]
            chtype = channels.get(parse_number(text))
            if chtype is None:
                self.notes.append(f">=MTSECT {role}={text}: no such channel in >=DEFINEMEAS")
            elif chtype != role:
                self.notes.append(f">=MTSECT {role}={text}: that channel is declared {chtype}")


def parse_angle(text: str) -> float | None:
    """Degrees from 'D:M:S', 'D:M' or decimal degrees; the sign in front
    applies to the whole value ('-0:30:00' is -0.5).  Fields may be padded
    with blanks ('50:27: 4.12')."""
    text = re.sub(r"\s*:\s*", ":", unquote(text))
    if ":" not in text:
        value = parse_number(text)
        return value if value is not None and np.isfinite(value) else None
    dms = _DMS.fullmatch(text)
    if not dms:
        return None
    minutes, seconds = float(dms.group(3)), float(dms.group(4) or 0.0)
    if minutes >= 60.0 or seconds > 60.0:
        return None
    degrees = int(dms.group(2)) + minutes / 60.0 + seconds / 3600.0
    return -degrees if dms.group(1) == "-" else degrees


def _sign_of(statement: str) -> str | None:
    """'+' or '-' from a statement such as '+', 'exp(+iwt)', 'e^{-i omega t}'."""
    for char in statement:
        if char in "+-":
            return char
    return None
