"""The EDI reader on the two real surveys (East Tennant: 29 files of a
commercial writer; Gabbs Valley: 8 files of MTpy), against facts stated in
their READMEs and against the files' own derived blocks."""
import re

import numpy as np
import pytest

from edi_samples import assert_valid_site
from mt2d.edi.read import read_edi, read_edi_folder


@pytest.fixture(scope="module")
def east_tennant(real_edi):
    sites, refused = read_edi_folder(real_edi / "east-tennant")
    assert refused == []
    return {s.name: s for s in sites}


@pytest.fixture(scope="module")
def gabbs_valley(real_edi):
    sites, refused = read_edi_folder(real_edi / "gabbs-valley")
    assert refused == []
    return {s.name: s for s in sites}


def test_every_real_file_is_read_into_a_valid_site(east_tennant, gabbs_valley):
    assert len(east_tennant) == 29 and len(gabbs_valley) == 8
    for site in [*east_tennant.values(), *gabbs_valley.values()]:
        assert_valid_site(site)
        assert np.all(np.diff(site.freq) < 0), "both writers list frequencies from high to low"


# station: (lat, lon, elev, number of frequencies), from the READMEs' tables
STATIONS = {
    "ET088": (-19.01982, 135.80138, 206.0, 91),
    "ET095": (-19.26792, 136.06448, 217.0, 89),
    "ET111": (-19.51867, 136.34273, 233.0, 94),
    "ET116": (-19.66527, 136.46637, 242.0, 95),
    "gv100": (38.61138, -118.53526, 1437.400, 48),
    "gv103": (38.58528, -118.20248, 1543.900, 41),
    "gv106": (38.59884, -117.94080, 1653.269, 42),
}


@pytest.mark.parametrize("name", STATIONS)
def test_positions_and_frequency_counts_match_the_readme(name, east_tennant, gabbs_valley):
    site = {**east_tennant, **gabbs_valley}[name]
    lat, lon, elev, nfreq = STATIONS[name]
    assert site.lat == pytest.approx(lat, abs=1e-5)
    assert site.lon == pytest.approx(lon, abs=1e-5)
    assert site.elev == pytest.approx(elev)
    assert site.freq.size == nfreq


def test_east_tennant_facts(east_tennant):
    et095 = east_tennant["ET095"]
    assert et095.freq[0] == pytest.approx(1.040001e4) and et095.freq[-1] == pytest.approx(1.193e-3, rel=1e-3)
    assert east_tennant["ET111"].tipper is None and east_tennant["ET111"].trot is None
    with_tipper = [s for s in east_tennant.values() if s.tipper is not None]
    assert len(with_tipper) == 28
    # EMPTY occurs only in the tipper blocks: 467 frequency slots in all
    assert all(not np.isnan(s.z).any() and not np.isnan(s.z_var).any()
               for s in east_tennant.values())
    assert sum(int(np.isnan(s.tipper).any(axis=1).sum()) for s in with_tipper) == 467
    for site in east_tennant.values():
        assert np.all(site.zrot == 0)
        assert "ZROT 0 degrees at every frequency" in site.notes
        assert site.applied == [] and np.all(site.z_axes == 0)
        assert "sign convention not stated: exp(+iwt) assumed" in site.notes
        assert site.header["DATAID"] == site.name and site.header["EMPTY"] == "1.0e+32"


def _raw_block(text, name):
    """The values of one block, found with a pattern of its own (not the reader's)."""
    found = re.search(r"^>" + re.escape(name) + r" [^\n]*// ?(\d+)\n", text, re.M)
    return np.array(text[found.end():].split()[:int(found.group(1))], dtype=float)


def test_impedance_reproduces_the_files_own_apparent_resistivity(east_tennant):
    """rho = 0.2 T |Z|^2 with Z in (mV/km)/nT: the README finds 204 of the
    5220 RHOXY/RHOYX values edited (off by more than 0.1%); the others agree.
    A unit slip or a block shifted by one frequency would break thousands."""
    off, count = 0, 0
    for site in east_tennant.values():
        text = open(site.source).read()
        for block, (row, col) in (("RHOXY", (0, 1)), ("RHOYX", (1, 0))):
            rho = _raw_block(text, block)
            from_z = 0.2 * site.period * np.abs(site.z[:, row, col]) ** 2
            off += int(np.sum(np.abs(from_z / rho - 1) > 1e-3))
            count += rho.size
    assert (off, count) == (204, 5220)


def test_gabbs_valley_facts(gabbs_valley, real_edi):
    counts = {"gv100": 48, "gv101": 42, "gv102": 42, "gv103": 41, "gv104": 41, "gv105": 41,
              "gv106": 42, "gv107": 42}
    assert {name: s.freq.size for name, s in gabbs_valley.items()} == counts
    for site in gabbs_valley.values():
        assert "LON" in site.header and "LONG" not in site.header
        assert site.lon < 0
        assert np.all(site.zrot == 347.5) and np.all(site.trot == 347.5)
        assert "ZROT 347.5 degrees at every frequency" in site.notes
        assert "TROT 347.5 degrees at every frequency" in site.notes
        # MTpy states geographic axes: the angle records the rotation it made
        assert [a.split(":")[0] for a in site.applied] == ["ZROT 347.5 degrees not applied",
                                                           "TROT 347.5 degrees not applied"]
        assert np.all(site.z_axes == 0) and np.all(site.t_axes == 0)
        assert site.header["SIGN_CONVENTION"] == "exp(+iwt)"
        assert any(n.startswith("sign convention exp(+iwt), stated in >INFO") for n in site.notes)
    # Z and tipper empty at the two lowest frequencies of gv106 and gv107, nowhere else
    for name in ("gv106", "gv107"):
        site = gabbs_valley[name]
        empty = np.isnan(site.z).all(axis=(1, 2))
        assert list(np.flatnonzero(empty)) == [40, 41] and not np.isnan(site.z[:40]).any()
        assert list(np.flatnonzero(np.isnan(site.tipper).any(axis=1))) == [40, 41]
    # gv100: tipper empty at the 11 highest and the 3 lowest frequencies
    gv100 = gabbs_valley["gv100"]
    assert list(np.flatnonzero(np.isnan(gv100.tipper).any(axis=1))) == [*range(11), 45, 46, 47]
    assert gv100.freq[10] == pytest.approx(36.9, rel=1e-2)
    # the indented '// 48' file gives the same first values as its text
    text = (real_edi / "gabbs-valley" / "gv100.edi").read_text()
    assert gv100.z[0, 0, 1].real == float(_raw_block(text, "ZXYR")[0])
    assert gv100.z_var[-1, 1, 0] == float(_raw_block(text, "ZYX.VAR")[-1])


def test_a_real_file_is_read_the_same_from_its_folder_and_alone(real_edi, east_tennant):
    alone = read_edi(real_edi / "east-tennant" / "ET095.edi")
    np.testing.assert_array_equal(alone.z, east_tennant["ET095"].z)
