"""Prepared data do not depend on the axes an EDI file gives its values in:
a known 2D tensor and tipper written in north/east axes and in axes turned
by ZROT/TROT (per site, and varying by frequency) give the same prepared
folders; data the programs would refuse are left out and counted; the
Python table of accepted ranges is the programs' own."""
import re
from pathlib import Path

import numpy as np
import pytest

from edi_samples import LAT_DMS, LON_DMS, sample_text
from prepared import prepare, read_datinmt, read_vqn2di_data
from synthetic import Line, make_sites
from mt2d.edi.read import read_edi_folder
from mt2d.limits import PROGRAM_RANGES

PERIODS = np.logspace(-2, 3, 12)
TE_LAYERS = ([100.0, 10.0, 1000.0], [1000.0, 4000.0])
TM_LAYERS = ([300.0, 3.0], [2000.0])
TY = 0.2 + 0.1j
# per site: the file's axes in degrees, and how much they turn per frequency
TURNS = [(-20.0, 0.0), (5.0, 0.0), (347.5, 0.0), (33.3, 4.0), (90.0, -7.5), (-135.0, 11.0)]


def turned(values, angles, tensor):
    """Values in axes turned clockwise by angles[f]: R Z R^T, T R^T."""
    a = np.radians(angles)
    c, s = np.cos(a), np.sin(a)
    r = np.stack([np.stack([c, s], -1), np.stack([-s, c], -1)], -2)          # (nf, 2, 2)
    if tensor:
        return np.einsum("fik,fkl,fjl->fij", r, values, r)
    return np.einsum("fl,fjl->fj", values, r)


def write_survey(folder: Path, sites, turns):
    folder.mkdir()
    for site, (base, step) in zip(sites, turns):
        angles = base + step * np.arange(site.freq.size)
        site.z, site.tipper = turned(site.z, angles, True), turned(site.tipper, angles, False)
        site.zrot = site.trot = angles
        text = sample_text(site).replace(LAT_DMS, f"{site.lat:.10f}").replace(LON_DMS, f"{site.lon:.10f}")
        (folder / f"{site.name}.edi").write_text(text)


def prepared_data(tmp_path, name, turns):
    sites = make_sites(Line(), PERIODS, TE_LAYERS, TM_LAYERS, ty=TY)
    write_survey(tmp_path / name, sites, turns)
    read, refused = read_edi_folder(tmp_path / name)
    assert refused == []
    prepare(tmp_path, read, out=f"out-{name}", periods=8)
    out = tmp_path / f"out-{name}"
    return ({m: read_vqn2di_data(out / "vqn2di" / f"{m}.dat") for m in ("te", "tm")},
            read_datinmt(out / "kf2d" / "datinmt"))


def test_turned_axes_give_the_same_prepared_data(tmp_path):
    vq_ne, kf_ne = prepared_data(tmp_path, "north-east", [(0.0, 0.0)] * 6)
    vq_t, kf_t = prepared_data(tmp_path, "turned", TURNS)
    for mode in ("te", "tm"):
        for s in vq_ne[mode]:
            a, b = np.array(vq_ne[mode][s]), np.array(vq_t[mode][s])
            np.testing.assert_allclose(b[:, 0], a[:, 0], rtol=1e-6)              # periods
            np.testing.assert_allclose(b[:, 1], a[:, 1], rtol=1e-3)              # rho
            np.testing.assert_allclose(b[:, 2], a[:, 2], atol=0.05)              # phase
            np.testing.assert_allclose(b[:, 3:], a[:, 3:], rtol=1e-3)            # errors
    for (name, fa), (_, fb) in zip(kf_ne, kf_t):
        for key, tol in (("rxy", 1e-3), ("ryx", 1e-3)):
            np.testing.assert_allclose([f[key] for f in fb], [f[key] for f in fa], rtol=tol, err_msg=name)
        for key in ("pxy", "pyx"):
            np.testing.assert_allclose([f[key] for f in fb], [f[key] for f in fa], atol=0.05, err_msg=name)
        ka, kb = np.array([f["kzy"] for f in fa]), np.array([f["kzy"] for f in fb])
        assert np.all(np.abs(kb - ka) <= 1e-3 * abs(TY)), name
        assert np.all(np.abs(np.abs(ka) - abs(TY)) <= 1e-3 * abs(TY))   # Ty' is the tipper's whole


def test_data_the_programs_would_refuse_are_left_out_and_counted(tmp_path):
    sites = make_sites(Line(), PERIODS, TE_LAYERS, TM_LAYERS, ty=TY)
    # apparent resistivities (10 .. 1000 ohm-m) times 1e-8 at one period of one site,
    # a tipper of 20 at another
    k = 5
    sites[2].z[k] *= 1e-4
    sites[2].z_var[k] *= 1e-8
    sites[3].tipper[k] *= 100.0
    lines = prepare(tmp_path, sites, periods=12).lines
    reason = [l.strip() for l in lines if "outside the programs' range" in l]
    assert reason == ["1 apparent resistivity outside the programs' range 1e-4 .. 1e8 ohm-m"] * 2 + [
        "1 tipper outside the programs' range -10 .. 10"]                        # TE, TM, tipper
    vq = read_vqn2di_data(tmp_path / "out" / "vqn2di" / "te.dat")
    assert min(r[1] for rows in vq.values() for r in rows if r[1] > 0) > 1e-4


_RANGE = re.compile(r"inline constexpr Range (k\w+)\{([^,]+?)f?, ([^,]+?)f?, \"([^\"]*)\"\}")


def test_the_range_table_is_the_programs_own():
    header = Path(__file__).resolve().parents[2] / "checks" / "ranges.h"
    found = {m.group(1): (m.group(2), m.group(3), m.group(4)) for m in _RANGE.finditer(header.read_text())}
    assert set(PROGRAM_RANGES) <= set(found)
    for name, rng in PROGRAM_RANGES.items():
        lo, hi, text = found[name]
        assert (float(lo), float(hi), text) == (rng.lo, rng.hi, rng.text), name


@pytest.mark.parametrize("value, holds", [(1e-4, True), (0.99e-4, False), (1e8, True), (1.01e8, False),
                                          (float("nan"), False), (float("inf"), False)])
def test_resistivity_bounds_are_inclusive_in_single_precision(value, holds):
    assert bool(PROGRAM_RANGES["kResistivity"].holds(value)) == holds


@pytest.mark.parametrize("azimuth, options, te_kept", [
    (90.0, {}, 8),                       # strike north: Zxy is TE
    (120.0, {"strike": 0.0}, 8),         # the profile turned, the strike given along the files' x
    (120.0, {}, None),                   # strike 30 degrees from the files' axes: nothing usable
])
def test_files_with_only_zxy(tmp_path, azimuth, options, te_kept):
    sites = make_sites(Line(azimuth=azimuth), PERIODS, TE_LAYERS, ty=TY,
                       strike_grid=0.0 if options else None)
    for s in sites:
        s.z[:, 0, 0] = s.z[:, 1, 1] = s.z[:, 1, 0] = complex(np.nan, np.nan)
    if te_kept is None:
        with pytest.raises(Exception, match="cannot be rotated.*\n.*--strike") as refused:
            prepare(tmp_path, sites, periods=8, **options)
        assert refused.value.args[0].count("(24 of 24)") == 6
        return
    lines = prepare(tmp_path, sites, periods=8, **options).lines
    assert f"  TE     kept {6 * te_kept} ({6 * te_kept} exact, 0 interpolated), missing 0" in lines
    assert "  TM     kept 0 (0 exact, 0 interpolated), missing 48" in lines
