"""Synthetic EDI material for the reader and writer tests.

`sample_site()` is a station over a 100 ohm-m half-space with small, distinct
diagonal elements and a tipper, so that a block read into the wrong element
or at the wrong frequency shows.  `sample_text()` writes such a site the way
the field writers do (no indentation, '//n', 13-character numbers with a
trailing blank, no final newline), by hand and independently of
mt2d.edi.write, so that reader tests do not rest on the writer.
"""
from __future__ import annotations

import numpy as np

from mt2d.site import FIELD_TO_OHM, Site

MU0 = 4.0e-7 * np.pi
LAT_DMS, LAT = "-19:16:04.497", -(19 + 16 / 60 + 4.497 / 3600)
LON_DMS, LON = "136:03:52.141", 136 + 3 / 60 + 52.141 / 3600
FREQ = np.array([1000.0, 316.2, 100.0, 31.62, 10.0, 3.162, 1.0, 0.3162])
Z_NAMES = {(0, 0): "ZXX", (0, 1): "ZXY", (1, 0): "ZYX", (1, 1): "ZYY"}
T_NAMES = {0: ("TXR.EXP", "TXI.EXP", "TXVAR.EXP"), 1: ("TYR.EXP", "TYI.EXP", "TYVAR.EXP")}


def half_space_zxy(freq, rho=100.0):
    """Zxy of a uniform half-space under exp(+iwt), in (mV/km)/nT."""
    omega = 2.0 * np.pi * np.asarray(freq)
    return (1.0 + 1.0j) * np.sqrt(omega * MU0 * rho / 2.0) / FIELD_TO_OHM


def sample_site(freq=FREQ, name="SYN01") -> Site:
    freq = np.array(freq, dtype=float)
    nf = freq.size
    k = np.arange(1, nf + 1)
    zxy = half_space_zxy(freq)
    z = np.empty((nf, 2, 2), dtype=complex)
    z[:, 0, 1], z[:, 1, 0] = zxy, -zxy
    z[:, 0, 0] = 0.01 * k * (1 + 2j) * abs(zxy)
    z[:, 1, 1] = -0.02 * k * (2 - 1j) * abs(zxy)
    z_var = (0.01 * np.abs(z)) ** 2 + 1e-6 * k[:, None, None]
    tipper = np.stack([0.1 + 0.01j * k, -0.05 + 0.002j * k], axis=1)
    tipper_var = np.stack([1e-4 * k, 2e-4 * k], axis=1).astype(float)
    return Site(name=name, lat=LAT, lon=LON, elev=217.0, freq=freq, z=z, z_var=z_var,
                tipper=tipper, tipper_var=tipper_var, zrot=np.zeros(nf), trot=np.zeros(nf))


def _numbers(values, per_line=6):
    text = [f"{v:13.6e} " for v in values]
    return ["".join(text[i:i + per_line]) for i in range(0, len(text), per_line)]


def sample_blocks(site: Site, per_line=6, count="//{n}") -> list[str]:
    """The data blocks of a site, one list entry per line."""
    n = site.freq.size
    c = count.format(n=n)
    lines = [">!****FREQUENCIES****!", f">FREQ {c}", *_numbers(site.freq, per_line),
             ">!****IMPEDANCE ROTATION ANGLES****!", f">ZROT {c}", *_numbers(site.zrot, per_line),
             ">!****IMPEDANCES****!"]
    for (row, col), name in Z_NAMES.items():
        for suffix, values in (("R", site.z[:, row, col].real), ("I", site.z[:, row, col].imag),
                               (".VAR", site.z_var[:, row, col])):
            lines += [f">{name}{suffix} ROT=ZROT {c}", *_numbers(values, per_line)]
    if site.tipper is not None:
        lines += [">!****TIPPER PARAMETERS****!", f">TROT.EXP {c}", *_numbers(site.trot, per_line)]
        for col, names in T_NAMES.items():
            for name, values in zip(names, (site.tipper[:, col].real, site.tipper[:, col].imag,
                                            site.tipper_var[:, col])):
                lines += [f">{name} {c}", *_numbers(values, per_line)]
    return lines


def sample_text(site: Site | None = None, per_line=6, count="//{n}") -> str:
    site = site or sample_site()
    n = site.freq.size
    head = [">HEAD", f'DATAID="{site.name}"', 'ACQBY="Zonge"', "FILEDATE=10/21/19",
            f"LAT={LAT_DMS}", f"LONG={LON_DMS}", "ELEV=217", 'STDVERS="SEG 1.0"', "EMPTY=1.0e+32",
            "", ">INFO", "MAXINFO=999", "SURVEY ID:Synthetic", "",
            ">=DEFINEMEAS", "MAXCHAN=5", "REFLAT=" + LAT_DMS, "REFLONG=" + LON_DMS, "REFELEV=217",
            ">HMEAS ID=101.001 CHTYPE=HX X=0.0 Y=0.0 Z=0.0 AZM=0.0 ",
            ">HMEAS ID=102.001 CHTYPE=HY X=0.0 Y=0.0 Z=0.0 AZM=90.0 ",
            ">HMEAS ID=103.001 CHTYPE=HZ X=0.0 Y=0.0 Z=0.0 AZM=0.0 ",
            ">EMEAS ID=104.001 CHTYPE=EX X=0.0 Y=0.0 Z=0.0 X2=0.0 Y2=0.0 Z2=0.0 ",
            ">EMEAS ID=105.001 CHTYPE=EY X=0.0 Y=0.0 Z=0.0 X2=0.0 Y2=0.0 Z2=0.0 ", "",
            ">=MTSECT", f'SECTID="{site.name}"', f"NFREQ={n}", "HX=101.001", "HY=102.001",
            "HZ=103.001", "EX=104.001", "EY=105.001", ""]
    return "\n".join(head + sample_blocks(site, per_line, count) + [">END"])


# --- text edits of a sample file ----------------------------------------------

def block_range(lines, name):
    """Indices of a block's section line and of the lines of its values."""
    start = next(i for i, line in enumerate(lines) if line.strip().upper().startswith(f">{name} "))
    end = next(i for i in range(start + 1, len(lines)) if lines[i].strip().startswith(">"))
    return start, end


def set_value(text, name, index, new):
    """The text with value `index` of block `name` replaced by `new`."""
    lines = text.split("\n")
    start, end = block_range(lines, name)
    seen = 0
    for i in range(start + 1, end):
        tokens = lines[i].split()
        if seen + len(tokens) > index:
            tokens[index - seen] = new
            lines[i] = " " + " ".join(tokens)
            return "\n".join(lines)
        seen += len(tokens)
    raise IndexError(index)


def drop_blocks(text, *names):
    lines = text.split("\n")
    for name in names:
        start, end = block_range(lines, name)
        del lines[start:end]
    return "\n".join(lines)


def insert_after_block(text, name, extra):
    lines = text.split("\n")
    _, end = block_range(lines, name)
    return "\n".join(lines[:end] + extra.split("\n") + lines[end:])


def assert_site_equal(got: Site, want: Site, rtol=1e-6):
    """Every array of `got` equals `want` to rtol (NaN where NaN)."""
    np.testing.assert_allclose(got.freq, want.freq, rtol=rtol)
    for name in ("z", "z_var", "tipper", "tipper_var", "zrot", "trot"):
        a, b = getattr(got, name), getattr(want, name)
        assert (a is None) == (b is None), name
        if b is not None:
            assert a.shape == b.shape, name
            np.testing.assert_allclose(a, b, rtol=rtol, atol=0, equal_nan=True, err_msg=name)


def as_written(site: Site) -> Site:
    """The site as a file written from it reads back: ZROT and TROT give the
    axes of the values (0 unless an incomplete tensor stayed turned)."""
    zeros = np.zeros(site.freq.size)
    axes = {"zrot": zeros if site.z_axes is None else site.z_axes,
            "trot": None if site.tipper is None else (zeros if site.t_axes is None else site.t_axes)}
    return Site(**{**site.__dict__, **axes})


def assert_valid_site(site: Site):
    """The shape and range promises of a Site that a reader must keep."""
    nf = site.freq.shape[0]
    assert site.freq.shape == (nf,) and nf > 0
    assert np.all(np.isfinite(site.freq)) and np.all(site.freq > 0)
    assert site.z.shape == (nf, 2, 2) and np.iscomplexobj(site.z)
    assert site.z_var.shape == (nf, 2, 2) and not np.iscomplexobj(site.z_var)
    assert not np.any(site.z_var < 0)
    assert (site.tipper is None) == (site.tipper_var is None)
    if site.tipper is not None:
        assert site.tipper.shape == (nf, 2) and site.tipper_var.shape == (nf, 2)
    for angles in (site.zrot, site.trot):
        assert angles is None or angles.shape == (nf,)
    for array in (site.z, site.z_var, site.tipper, site.tipper_var):
        if array is not None:  # finite or missing, never infinite
            assert not np.any(np.isinf(array))
    assert -90 <= site.lat <= 90 and -180 <= site.lon <= 180
    assert isinstance(site.name, str) and site.name
