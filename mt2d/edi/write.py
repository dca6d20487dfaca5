"""EDI writer: one Site as a standard SEG impedance file.

Only standard sections are written: >HEAD, >INFO, >=DEFINEMEAS with five
channels, >=MTSECT, >FREQ, >ZROT, the twelve Z blocks, and when the site has
a tipper >TROT and the six tipper blocks; then >END.  Numbers are written
with eight significant digits, six per line; a missing value (NaN) is
written as the EMPTY value.  ZROT and TROT give the axes of the values as
the Site holds them (z_axes, t_axes): 0, north/east, unless an incomplete
tensor stayed in turned axes; the time convention is exp(+iwt), the
Site's own.  The file is written under a temporary name in
the same folder and renamed when complete, so a failure never leaves a
half-written file under the final name.
"""
from __future__ import annotations

import datetime
import os
import secrets
from pathlib import Path

import numpy as np

from mt2d import __version__
from mt2d.edi.text import DEFAULT_EMPTY, is_missing
from mt2d.edi.read import T_ELEMENTS, Z_ELEMENTS
from mt2d.errors import FileProblem
from mt2d.site import Site

PER_LINE = 6
CHANNELS = (("HMEAS", "HX", "AZM=0.0"), ("HMEAS", "HY", "AZM=90.0"), ("HMEAS", "HZ", "AZM=0.0"),
            ("EMEAS", "EX", "X2=0.0 Y2=0.0 Z2=0.0"), ("EMEAS", "EY", "X2=0.0 Y2=0.0 Z2=0.0"))


def write_edi(path, site: Site, *, info_lines=(), empty: float = DEFAULT_EMPTY,
              file_date: str | None = None) -> Path:
    """Write `site` to `path` (replaced if it exists); returns the path.
    FILEDATE is `file_date` when given (a file that must come out the same
    on every run), else today's date.
    Raises FileProblem when the site holds a value that cannot be written
    (an infinite number, a number the format would read as missing, a
    frequency that is not positive, a position off the globe) or when the
    file cannot be written; ValueError for arrays of the wrong shape."""
    path = Path(path)
    text = edi_text(site, info_lines=info_lines, empty=empty, path=path, file_date=file_date)
    temporary = path.with_name(f".{path.name}.{os.getpid()}.{secrets.token_hex(4)}.tmp")
    try:
        with open(temporary, "x", encoding="utf-8", newline="\n") as out:
            out.write(text)
        os.replace(temporary, path)
    except OSError as failure:
        temporary.unlink(missing_ok=True)
        raise FileProblem(path, f"cannot be written ({failure.strerror or failure})") from None
    except BaseException:
        temporary.unlink(missing_ok=True)
        raise
    return path


def edi_text(site: Site, *, info_lines=(), empty: float = DEFAULT_EMPTY, path="<edi>",
             file_date: str | None = None) -> str:
    """The whole file as text (what write_edi writes)."""
    if not np.isfinite(empty) or empty == 0.0:
        raise ValueError(f"{path}: EMPTY must be a finite number other than 0, not {empty}")
    blocks = _Blocks(path, site, empty)
    nfreq = blocks.nfreq
    name = _one_line(site.name).replace('"', "'") or "site"
    lat, lon = _dms(site.lat, 90.0, "latitude", path), _dms(site.lon, 180.0, "longitude", path)
    elev = [f"ELEV={site.elev:.3f}"] if np.isfinite(site.elev) else []
    refelev = [f"REFELEV={site.elev:.3f}"] if np.isfinite(site.elev) else []
    date = _one_line(file_date or datetime.date.today().isoformat())
    ids = {channel: f"{1001 + k}.001" for k, (_, channel, _) in enumerate(CHANNELS)}

    lines = [">HEAD", f'DATAID="{name}"', 'ACQBY="mt2d"', 'FILEBY="mt2d"',
             f"FILEDATE={date}", f"LAT={lat}", f"LONG={lon}", *elev,
             'STDVERS="SEG 1.0"', f'PROGVERS="mt2d {__version__}"', "MAXSECT=999",
             f"EMPTY={_empty_text(empty)}", "",
             ">INFO", *_info(info_lines), "SIGN CONVENTION: exp(+iwt)", "",
             ">=DEFINEMEAS", "MAXCHAN=5", "MAXRUN=999", "MAXMEAS=9999", "UNITS=M", "REFTYPE=CART",
             f"REFLAT={lat}", f"REFLONG={lon}", *refelev, ""]
    lines += [f">{kind} ID={ids[channel]} CHTYPE={channel} X=0.0 Y=0.0 Z=0.0 {where}"
              for kind, channel, where in CHANNELS]
    lines += ["", ">=MTSECT", f'SECTID="{name}"', f"NFREQ={nfreq}",
              *(f"{channel}={ids[channel]}" for channel in ids), ""]
    lines += blocks.block("FREQ", "", site.freq)
    lines += blocks.block("ZROT", "", _angles(site.z_axes, nfreq))
    for row, col, names in Z_ELEMENTS.values():
        for block, values in zip(names, _parts(site.z[:, row, col], site.z_var[:, row, col])):
            lines += blocks.block(block, "ROT=ZROT ", values)
    if site.tipper is not None:
        tipper_var = (site.tipper_var if site.tipper_var is not None
                      else np.full(site.tipper.shape, np.nan))
        lines += blocks.block("TROT", "", _angles(site.t_axes, nfreq))
        for col, spellings in T_ELEMENTS.values():
            names = [s[0] for s in spellings]
            for block, values in zip(names, _parts(site.tipper[:, col], tipper_var[:, col])):
                lines += blocks.block(block, "ROT=TROT ", values)
    lines.append(">END")
    return "\n".join(lines) + "\n"


class _Blocks:
    """Data blocks of one site: n values each, checked before writing."""

    def __init__(self, path, site: Site, empty: float):
        self.path, self.site, self.empty = path, site, empty
        freq = np.asarray(site.freq, dtype=float)
        self.nfreq = freq.size
        if freq.ndim != 1 or self.nfreq == 0:
            raise ValueError(f"{path}: a site needs a list of at least one frequency")
        shapes = {"z": (site.z, (self.nfreq, 2, 2)), "z_var": (site.z_var, (self.nfreq, 2, 2)),
                  "tipper": (site.tipper, (self.nfreq, 2)),
                  "tipper_var": (site.tipper_var, (self.nfreq, 2)),
                  "zrot": (site.zrot, (self.nfreq,)), "trot": (site.trot, (self.nfreq,)),
                  "z_axes": (site.z_axes, (self.nfreq,)), "t_axes": (site.t_axes, (self.nfreq,))}
        for field, (array, shape) in shapes.items():
            if array is not None and np.shape(array) != shape:
                raise ValueError(f"{path}: {site.name}: {field} has the shape {np.shape(array)}, "
                                f"not {shape}")
        bad = ~(freq > 0) | ~np.isfinite(freq)
        if bad.any():
            raise FileProblem(path, f"cannot write: frequency {freq[bad][0]} is not a positive "
                                    "number")

    def block(self, name: str, options: str, values) -> list[str]:
        values = np.asarray(values, dtype=float)
        known = ~np.isnan(values)
        wrong = known & is_missing(values, self.empty)
        if wrong.any():
            k = int(np.flatnonzero(wrong)[0])
            raise FileProblem(self.path, f"cannot write: >{name} holds {values[k]} at "
                                         f"{self.site.freq[k]:g} Hz, which is not finite or "
                                         "would read as missing")
        written = np.where(known, values, self.empty)
        numbers = [f"{v:14.7e}" for v in written]
        return [f">{name} {options}//{self.nfreq}"] + [
            " " + " ".join(numbers[i:i + PER_LINE]) for i in range(0, len(numbers), PER_LINE)]


def _parts(value, variance):
    """Real part, imaginary part and variance of a complex element; a value
    missing in either part is missing in both."""
    value = np.asarray(value, dtype=complex)
    gone = np.isnan(value.real) | np.isnan(value.imag)
    real = np.where(gone, np.nan, value.real)
    imag = np.where(gone, np.nan, value.imag)
    return real, imag, np.asarray(variance, dtype=float)


def _angles(angles, nfreq):
    return np.zeros(nfreq) if angles is None else np.asarray(angles, dtype=float)


def _dms(degrees: float, limit: float, what: str, path) -> str:
    """D:M:S with seconds to 1e-4 (3 mm on the ground); the sign in front."""
    if not (np.isfinite(degrees) and abs(degrees) <= limit):
        raise FileProblem(path, f"cannot write: the {what} {degrees} is not between "
                                f"{-limit:g} and {limit:g} degrees")
    units = round(abs(degrees) * 3600.0e4)           # 1e-4 seconds
    whole, rest = divmod(units, 3600 * 10**4)
    minutes, rest = divmod(rest, 60 * 10**4)
    seconds, fraction = divmod(rest, 10**4)
    sign = "-" if degrees < 0 else ""
    return f"{sign}{whole}:{minutes:02d}:{seconds:02d}.{fraction:04d}"


def _empty_text(empty: float) -> str:
    short = f"{empty:.1e}"
    return short if float(short) == empty else f"{empty:.7e}"


def _one_line(text) -> str:
    return " ".join(str(text).split())


def _info(info_lines):
    """The caller's >INFO lines, one per line; none may start a section."""
    lines = []
    for entry in info_lines:
        for line in str(entry).splitlines() or [""]:
            line = line.rstrip()
            if line.lstrip().startswith(">"):
                raise ValueError(f"an >INFO line may not begin with '>': {line!r}")
            lines.append(line)
    return lines
