"""The EDI reader on the layouts real writers produce: small text edits of a
synthetic file, each of which must give the same station back."""
import re

import numpy as np
import pytest

from edi_samples import (FREQ, LAT, LAT_DMS, LON, LON_DMS, assert_site_equal, assert_valid_site,
                         drop_blocks, half_space_zxy, insert_after_block, sample_site, sample_text,
                         set_value)
from mt2d.edi.read import parse_angle, read_edi


def read_text(tmp_path, text, name="site.edi"):
    path = tmp_path / name
    path.write_bytes(text.encode() if isinstance(text, str) else text)
    return read_edi(path)


UNKNOWN = "\n".join([">RHOXY ROT=RHOROT //8", " 1 2 3 4 5 6", " 7 8", ">COH //3", "0.9 0.8 0.7",
                     ">=SPECIAL", "not numbers here: x = y", ">ZSTRIKE NFREQ=8 //8",
                     *[" 45.0"] * 8])

# edit of the sample file -> the same station must come back
SAME_STATION = {
    "as written": lambda t: t,
    "blanks before '>'": lambda t: re.sub(r"(?m)^>", "   >", t),
    "indented key and value lines": lambda t: re.sub(r"(?m)^([^>\n])", r"    \1", t),
    "lower-case names and keys": str.lower,
    "CRLF line ends": lambda t: t.replace("\n", "\r\n"),
    "CRLF and a final newline": lambda t: t.replace("\n", "\r\n") + "\r\n",
    "final newline": lambda t: t + "\n",
    "blank lines after >END, and text": lambda t: t + "\n\n   \nwhatever follows\n",
    "tabs between numbers": lambda t: re.sub(r"(?m)(\d) (\s*[-\d])", "\\1\t\\2", t),
    "no trailing blanks": lambda t: re.sub(r"(?m) +$", "", t),
    "'// n' with a blank": lambda t: t.replace("//8", "// 8"),
    "NFREQ= on every block": lambda t: re.sub(r"//8", "NFREQ=8 //8", t),
    "unknown blocks": lambda t: insert_after_block(t, "ZROT", UNKNOWN),
    "comment inside a block": lambda t: insert_after_block(t, "FREQ", ">!****X****!").replace(
        ">!****X****!\n>ZROT", ">ZROT"),
    "blanks around '=' and quotes": lambda t: t.replace(f"LAT={LAT_DMS}", f'LAT = "{LAT_DMS}"')
                                                .replace(f"LONG={LON_DMS}", f"LONG= '{LON_DMS}' "),
    "LON instead of LONG": lambda t: t.replace("LONG=", "LON=").replace("REFLONG=", "REFLON="),
    "decimal degrees": lambda t: t.replace(f"LAT={LAT_DMS}", f"LAT={LAT:.9f}").replace(
        f"LONG={LON_DMS}", f"LONG={LON:.9f}"),
    "TXR TXI TX.VAR spellings, TROT": lambda t: t.replace(">TXR.EXP", ">TXR").replace(
        ">TXI.EXP", ">TXI").replace(">TXVAR.EXP", ">TX.VAR").replace(">TYVAR.EXP", ">TY.VAR")
        .replace(">TROT.EXP", ">TROT"),
    "Fortran D exponents": lambda t: set_value(t, "FREQ", 0, "1.000000D+03"),
    "byte order mark": lambda t: "\ufeff" + t,
    "blocks in another order": lambda t: _move_tipper_first(t),
}


def _move_tipper_first(text):
    head, rest = text.split(">!****FREQUENCIES****!")
    z_part, t_part = rest.split(">!****TIPPER PARAMETERS****!")
    return head + t_part.replace(">END", "") + z_part + ">END"


@pytest.mark.parametrize("edit", SAME_STATION.values(), ids=SAME_STATION.keys())
def test_layout_variants_give_the_same_station(tmp_path, edit):
    want = sample_site()
    text = edit(sample_text(want))
    assert (text == sample_text(want)) == (edit is SAME_STATION["as written"])
    got = read_text(tmp_path, text)
    assert_valid_site(got)
    assert_site_equal(got, want)
    assert got.name.upper() == "SYN01"
    assert got.lat == pytest.approx(LAT, abs=1e-9) and got.lon == pytest.approx(LON, abs=1e-9)
    assert got.elev == 217.0


@pytest.mark.parametrize("per_line, count", [(5, "//{n}"), (1, "// {n}"), (8, "//{n}"), (3, "//  {n}")])
def test_any_number_of_values_per_line(tmp_path, per_line, count):
    want = sample_site()
    assert_site_equal(read_text(tmp_path, sample_text(want, per_line, count)), want)


def test_increasing_frequencies_keep_the_data_at_their_frequency(tmp_path):
    rising = sample_site(freq=FREQ[::-1])
    got = read_text(tmp_path, sample_text(rising))
    np.testing.assert_array_equal(got.freq, FREQ[::-1])  # the file's order, not sorted
    at_10hz = int(np.flatnonzero(got.freq == 10.0)[0])
    assert at_10hz == 3
    assert got.z[at_10hz, 0, 1] == pytest.approx(half_space_zxy(10.0), rel=1e-6)
    assert got.z[at_10hz, 1, 0] == pytest.approx(-half_space_zxy(10.0), rel=1e-6)
    # 100 ohm-m back from the element at 10 Hz: rho = 0.2 T |Z|^2
    assert 0.2 / 10.0 * abs(got.z[at_10hz, 0, 1]) ** 2 == pytest.approx(100.0, rel=1e-5)
    assert_site_equal(got, rising)


def test_position_from_the_definemeas_section_when_head_has_none(tmp_path):
    text = re.sub(r"(?m)^(LAT|LONG)=.*\n", "", sample_text())
    got = read_text(tmp_path, text)
    assert got.lat == pytest.approx(LAT) and got.lon == pytest.approx(LON)
    assert "position from REFLAT of >=DEFINEMEAS" in got.notes


@pytest.mark.parametrize("text, degrees", [
    ("-19:16:04.497", LAT), ("-0:30:00", -0.5), ("0:30", 0.5), ("-0:00:36", -0.01),
    ("+12:30:00.0", 12.5), ("-118:32:06.94", -(118 + 32 / 60 + 6.94 / 3600)),
    ("-30.213338", -30.213338), ('"136.5"', 136.5), ("7", 7.0),
])
def test_angles_in_dms_and_decimal_degrees(text, degrees):
    assert parse_angle(text) == pytest.approx(degrees, abs=1e-12)


@pytest.mark.parametrize("text", ["", "12:60:00", "12:30:61", "--5", "1:2:3:4", "N12.5", "12:-5",
                                  "nan", "12.5:30", "1e999"])
def test_texts_that_are_not_angles(text):
    assert parse_angle(text) is None


def test_missing_values_become_nan_and_take_their_variance_with_them(tmp_path):
    text = set_value(sample_text(), "ZXYI", 2, "1.000000e+32")     # EMPTY
    text = set_value(text, "ZYYR", 5, "-3.5e+31")                    # above 1e30
    text = set_value(text, "TYI.EXP", 0, "NaN")
    text = set_value(text, "ZXX.VAR", 4, "1.0e+32")                 # variance alone
    got = read_text(tmp_path, text)
    assert np.isnan(got.z[2, 0, 1].real) and np.isnan(got.z[2, 0, 1].imag)
    assert np.isnan(got.z_var[2, 0, 1]) and np.isnan(got.z_var[5, 1, 1])
    assert np.isnan(got.tipper[0, 1]) and np.isnan(got.tipper_var[0, 1])
    assert np.isfinite(got.z[4, 0, 0]) and np.isnan(got.z_var[4, 0, 0])
    assert np.isfinite(got.z[2, 1, 0]) and np.isfinite(got.tipper[0, 0])
    assert int(np.isnan(got.z).sum()) == 2


def test_empty_marker_of_the_header_is_honoured(tmp_path):
    text = set_value(sample_text().replace("EMPTY=1.0e+32", "EMPTY=-999"), "ZXYR", 1, "-999.0")
    got = read_text(tmp_path, text)
    assert np.isnan(got.z[1, 0, 1]) and np.isfinite(got.z[0, 0, 1])


def test_file_without_tipper_blocks(tmp_path):
    text = drop_blocks(sample_text(), "TROT.EXP", "TXR.EXP", "TXI.EXP", "TXVAR.EXP", "TYR.EXP",
                       "TYI.EXP", "TYVAR.EXP")
    got = read_text(tmp_path, text)
    assert got.tipper is None and got.tipper_var is None and got.trot is None
    assert_site_equal(got, sample_site().__class__(**{**sample_site().__dict__, "tipper": None,
                                                      "tipper_var": None, "trot": None}))


def test_element_without_any_block_is_missing_with_a_note(tmp_path):
    got = read_text(tmp_path, drop_blocks(sample_text(), "ZXXR", "ZXXI", "ZXX.VAR"))
    assert np.isnan(got.z[:, 0, 0]).all() and np.isfinite(got.z[:, 0, 1]).all()
    assert "no impedance blocks for XX: missing (NaN) at every frequency" in got.notes


def test_name_from_the_file_when_there_is_no_dataid(tmp_path):
    got = read_text(tmp_path, sample_text().replace('DATAID="SYN01"\n', ""), "ST-07.edi")
    assert got.name == "ST-07"
    assert got.source == str(tmp_path / "ST-07.edi")


def test_rotation_angles_are_kept_as_read_and_turned_back(tmp_path):
    text = sample_text()
    for k in range(8):
        text = set_value(text, "ZROT", k, f"{10.0 * k:.1f}")
        text = set_value(text, "TROT.EXP", k, "347.5")
    got, written = read_text(tmp_path, text), sample_site()
    np.testing.assert_array_equal(got.zrot, 10.0 * np.arange(8))
    np.testing.assert_array_equal(got.z_axes, np.zeros(8))
    assert got.z[0, 0, 1] == pytest.approx(half_space_zxy(FREQ[0]), rel=1e-6)   # ZROT 0
    assert abs(got.z[3, 0, 1] / half_space_zxy(FREQ[3]) - 1) > 0.05            # ZROT 30
    # the rotation invariants Zxy - Zyx and Zxx + Zyy, and |T|^2, stay as written
    z, w = got.z, written.z
    np.testing.assert_allclose(z[:, 0, 1] - z[:, 1, 0], w[:, 0, 1] - w[:, 1, 0], rtol=1e-6)
    np.testing.assert_allclose(z[:, 0, 0] + z[:, 1, 1], w[:, 0, 0] + w[:, 1, 1], rtol=1e-6)
    np.testing.assert_allclose((got.tipper ** 2).sum(axis=1), (written.tipper ** 2).sum(axis=1),
                               rtol=1e-6)
    assert "ZROT from 0 to 70 degrees" in got.notes
    assert got.applied == ["ZROT 0 to 70 degrees turned back to north/east",
                           "TROT 347.5 degrees turned back to north/east"]
    no_zrot = read_text(tmp_path, drop_blocks(sample_text(), "ZROT"))
    assert no_zrot.zrot is None and no_zrot.applied == []
    assert "no ZROT block: the frame of the data is not stated" in no_zrot.notes


@pytest.mark.parametrize("statement, convention, stated", [
    ("transfer_function.sign_convention = +", "exp(+iwt)", True),
    ("SIGN CONVENTION: exp(+iwt)", "exp(+iwt)", True),
    ("Sign Convention = exp(-i w t)", "exp(-iwt)", True),
    ("sign convention: unknown", "exp(+iwt)", False),
    ("SURVEY CO:Zonge", "exp(+iwt)", False),
])
def test_sign_convention_from_info(tmp_path, statement, convention, stated):
    got = read_text(tmp_path, sample_text().replace("SURVEY ID:Synthetic", statement))
    assert got.header["SIGN_CONVENTION"] == convention
    said = [n for n in got.notes if n.startswith("sign convention")]
    assert len(said) == 1 and said[0].startswith("sign convention " + ("exp" if stated else "not"))
    # the half-space phases are those of exp(+iwt): a note says when the statement disagrees
    disagree = any("suggest the other sign convention" in n for n in got.notes)
    assert disagree == (convention == "exp(-iwt)")


def test_channel_ids_are_compared_as_numbers(tmp_path):
    text = sample_text().replace("HX=101.001", "HX=101.0010").replace("HZ=103.001", "HZ=104.001")
    got = read_text(tmp_path, text)
    assert not any("HX=" in n for n in got.notes)
    assert ">=MTSECT HZ=104.001: that channel is declared EX" in got.notes


@pytest.mark.parametrize("text, lon", [("241.5", -118.5), ("360", 0.0), ("180.0", 180.0)])
def test_longitudes_from_0_to_360_are_taken_east_positive(tmp_path, text, lon):
    got = read_text(tmp_path, re.sub(r"(?m)^LONG=.*$", f"LONG={text}", sample_text()))
    assert got.lon == pytest.approx(lon)
    noted = any(n.startswith("longitude given from 0 to 360 degrees") for n in got.notes)
    assert noted == (float(text) > 180)
