"""The EDI writer: standard sections only, values as given (NaN as EMPTY),
positions to millimetres, read back by the reader to the printed precision,
and never a half-written file."""
import datetime
import errno
import os
import re

import numpy as np
import pytest

from edi_samples import FREQ, as_written, assert_site_equal, assert_valid_site, sample_site
from mt2d.edi import write as edi_write
from mt2d.edi.read import read_edi
from mt2d.edi.write import write_edi
from mt2d.errors import FileProblem

METRES_PER_DEGREE = 111.32e3
STANDARD = {"HEAD", "INFO", "=DEFINEMEAS", "HMEAS", "EMEAS", "=MTSECT", "FREQ", "ZROT", "TROT",
            "END", *(f"Z{e}{s}" for e in ("XX", "XY", "YX", "YY") for s in ("R", "I", ".VAR")),
            *(f"T{c}{s}.EXP" for c in "XY" for s in ("R", "I", "VAR"))}


def gappy_site(freq=FREQ):
    """The sample station with missing values here and there, varying ZROT."""
    site = sample_site(freq)
    site.z[2, 0, 1] = complex(np.nan, np.nan)
    site.z_var[2, 0, 1] = np.nan
    site.z_var[5, 1, 1] = np.nan
    site.tipper[0, 1] = complex(np.nan, np.nan)
    site.tipper_var[0, 1] = np.nan
    site.tipper_var[3, 0] = np.nan
    site.zrot = np.linspace(0.0, 35.0, freq.size)
    site.trot = np.full(freq.size, 347.5)
    site.lat, site.lon, site.elev = -0.3, -118.5351234567, 1437.4
    return site


def raw_blocks(text):
    """name -> (options, values) of every data block, by a pattern of the test's own."""
    found = {}
    for match in re.finditer(r"^>(\S+) ?(.*?)//(\d+)\n((?:[^>\n]*\n)*)", text, re.M):
        values = np.array(match.group(4).split(), dtype=float)
        assert values.size == int(match.group(3)), match.group(1)
        found[match.group(1)] = (match.group(2).strip(), values)
    return found


def assert_same_place(got, want):
    assert abs(got.lat - want.lat) * METRES_PER_DEGREE < 0.01
    assert abs(got.lon - want.lon) * METRES_PER_DEGREE * np.cos(np.radians(want.lat)) < 0.01


@pytest.mark.parametrize("order", [1, -1], ids=["decreasing", "increasing"])
def test_round_trip_gives_every_value_back(tmp_path, order):
    site = gappy_site(FREQ[::order])
    path = write_edi(tmp_path / "s.edi", site, info_lines=["made by a test"])
    back = read_edi(path)
    assert_valid_site(back)
    assert_site_equal(back, as_written(site), rtol=1e-6)
    assert_same_place(back, site)
    assert back.name == site.name and back.elev == pytest.approx(site.elev, abs=1e-3)
    assert back.header["SIGN_CONVENTION"] == "exp(+iwt)"
    assert any(n.startswith("sign convention exp(+iwt), stated in >INFO line") for n in back.notes)


def test_the_file_holds_standard_sections_and_the_values_as_given(tmp_path):
    site = gappy_site()
    text = write_edi(tmp_path / "s.edi", site, info_lines=["line one", "line two"]).read_text()
    names = {line.split()[0][1:] for line in text.split("\n") if line.startswith(">")}
    assert names == STANDARD
    assert text.endswith("\n>END\n")
    blocks = raw_blocks(text)
    assert len(blocks) == 1 + 1 + 12 + 1 + 6
    np.testing.assert_allclose(blocks["FREQ"][1], site.freq, rtol=5e-8)
    np.testing.assert_allclose(blocks["ZYXI"][1], site.z[:, 1, 0].imag, rtol=5e-8)
    # the values are north/east: ZROT 0 whatever angle the site was read with
    np.testing.assert_array_equal(blocks["ZROT"][1], np.zeros(8))
    np.testing.assert_array_equal(blocks["TROT"][1], np.zeros(8))
    np.testing.assert_allclose(blocks["TYVAR.EXP"][1], np.nan_to_num(site.tipper_var[:, 1], nan=1e32),
                               rtol=5e-8)
    assert blocks["ZXYR"][1][2] == 1.0e32 and blocks["ZXYI"][1][2] == 1.0e32  # NaN as EMPTY
    assert blocks["ZXYR"][0] == "ROT=ZROT" and blocks["TXR.EXP"][0] == "ROT=TROT"
    head = text[:text.index(">INFO")]
    for line in ('DATAID="SYN01"', 'ACQBY="mt2d"', 'FILEBY="mt2d"', "LAT=-0:18:00.0000",
                 "LONG=-118:32:06.4444", "ELEV=1437.400", 'STDVERS="SEG 1.0"', "EMPTY=1.0e+32",
                 f"FILEDATE={datetime.date.today().isoformat()}"):
        assert f"\n{line}\n" in head
    assert "\n>INFO\nline one\nline two\nSIGN CONVENTION: exp(+iwt)\n" in text
    assert "REFLAT=-0:18:00.0000\nREFLONG=-118:32:06.4444\n" in text
    assert "NFREQ=8\n" in text
    for channel in ("HX", "HY", "HZ", "EX", "EY"):
        assert f" CHTYPE={channel} " in text
        channel_id = re.search(f"ID=(\\S+) CHTYPE={channel} ", text).group(1)
        assert f"\n{channel}={channel_id}\n" in text
    rows = [line for line in text.split("\n") if line and not line.startswith(">")
            and re.fullmatch(r"[\s\d.eE+-]+", line)]
    assert {len(r.split()) for r in rows} == {6, 2}  # 8 values: a row of 6 and a row of 2


def test_site_without_tipper_has_no_tipper_blocks(tmp_path):
    site = sample_site()
    site.tipper = site.tipper_var = site.trot = None
    site.zrot = None
    text = write_edi(tmp_path / "s.edi", site).read_text()
    assert not re.search(r"^>T", text, re.M)
    back = read_edi(tmp_path / "s.edi")
    assert back.tipper is None and np.all(back.zrot == 0)


@pytest.mark.parametrize("lat, lon, lat_text", [
    (-0.5, 0.0, "-0:30:00.0000"), (-19.267915833, 136.064483611, "-19:16:04.4970"),
    (89.9999999, -179.99999999, "89:59:59.9996"), (-89.99999999, 0.0, "-90:00:00.0000"), (0.00000001, 179.99999999, "0:00:00.0000"),
    (-45.0000001, 12.3456789, "-45:00:00.0004"),
])
def test_positions_in_dms_to_millimetres(tmp_path, lat, lon, lat_text):
    site = sample_site()
    site.lat, site.lon = lat, lon
    text = write_edi(tmp_path / "s.edi", site).read_text()
    assert f"\nLAT={lat_text}\n" in text
    assert_same_place(read_edi(tmp_path / "s.edi"), site)


def test_another_empty_marker(tmp_path):
    site = gappy_site()
    text = write_edi(tmp_path / "s.edi", site, empty=-999.0).read_text()
    assert "\nEMPTY=-9.9900000e+02\n" in text and "-9.9900000e+02" in raw_blocks_text(text, "ZXYR")
    assert_site_equal(read_edi(tmp_path / "s.edi"), as_written(site))


def raw_blocks_text(text, name):
    return text[text.index(f">{name} "):].split("\n>")[0]


def test_values_are_written_under_exp_plus_iwt_whatever_the_file_read_stated(tmp_path):
    site = sample_site()
    site.header["SIGN_CONVENTION"] = "exp(-iwt)"    # a Site read from such a file holds exp(+iwt) values
    write_edi(tmp_path / "s.edi", site)
    back = read_edi(tmp_path / "s.edi")
    assert back.header["SIGN_CONVENTION"] == "exp(+iwt)" and back.applied == []
    assert_site_equal(back, site)


def test_real_stations_survive_a_round_trip(tmp_path, real_edi):
    for source in (real_edi / "gabbs-valley" / "gv106.edi", real_edi / "east-tennant" / "ET111.edi"):
        site = read_edi(source)
        back = read_edi(write_edi(tmp_path / source.name, site))
        assert_site_equal(back, as_written(site), rtol=1e-7)
        assert_same_place(back, site)


def _infinite(site):
    site.z[1, 1, 0] = complex(np.inf, 0.0)


def _huge(site):
    site.tipper[2, 0] = 3.0e31


def _zero_frequency(site):
    site.freq[4] = 0.0


def _off_the_globe(site):
    site.lat = 95.0


# damage -> words of the refusal
UNWRITABLE = {
    "an infinite value": (_infinite, ">ZYXR holds inf at 316.2 Hz, which is not finite or would "
                                     "read as missing"),
    "a value that would read as missing": (_huge, ">TXR.EXP holds 3e+31 at 100 Hz"),
    "a frequency of 0": (_zero_frequency, "frequency 0.0 is not a positive number"),
    "a latitude off the globe": (_off_the_globe, "the latitude 95.0 is not between -90 and 90"),
}


@pytest.mark.parametrize("case", UNWRITABLE)
def test_unwritable_sites_leave_the_old_file_alone(tmp_path, case):
    damage, problem = UNWRITABLE[case]
    target = tmp_path / "s.edi"
    target.write_text("old contents\n")
    site = sample_site()
    damage(site)
    with pytest.raises(FileProblem) as refused:
        write_edi(target, site)
    assert problem in refused.value.problem and refused.value.path == str(target)
    assert target.read_text() == "old contents\n"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["s.edi"]


@pytest.mark.parametrize("change", [
    lambda s: setattr(s, "z", s.z[:5]), lambda s: setattr(s, "tipper_var", np.zeros(8)),
    lambda s: setattr(s, "zrot", np.zeros(7))], ids=["z", "tipper_var", "zrot"])
def test_arrays_of_the_wrong_shape_are_a_programming_error(tmp_path, change):
    site = sample_site()
    change(site)
    with pytest.raises(ValueError, match="has the shape"):
        write_edi(tmp_path / "s.edi", site)
    assert list(tmp_path.iterdir()) == []


def test_info_lines_cannot_start_a_section(tmp_path):
    with pytest.raises(ValueError, match="may not begin with '>'"):
        write_edi(tmp_path / "s.edi", sample_site(), info_lines=["fine", "  >END"])
    assert list(tmp_path.iterdir()) == []


def test_a_failed_rename_leaves_no_file_behind(tmp_path, monkeypatch):
    target = tmp_path / "s.edi"
    target.write_text("old contents\n")

    def failing_replace(source, destination):
        raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))

    monkeypatch.setattr(edi_write.os, "replace", failing_replace)
    with pytest.raises(FileProblem, match="cannot be written"):
        write_edi(target, sample_site())
    assert target.read_text() == "old contents\n"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["s.edi"]


def test_a_missing_folder_is_refused(tmp_path):
    with pytest.raises(FileProblem, match="cannot be written") as refused:
        write_edi(tmp_path / "absent" / "s.edi", sample_site())
    assert refused.value.path == str(tmp_path / "absent" / "s.edi")
