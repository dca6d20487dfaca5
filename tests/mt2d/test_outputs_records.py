"""Free-format and fixed-field reading as the programs read and write their
records, and refusals that name the file and the line."""
import math

import pytest

from mt2d.errors import FileProblem
from mt2d.records import RecordReader, fixed_fields, to_float


def reader(text):
    return RecordReader("deck.txt", text)


@pytest.mark.parametrize("text, kinds, expected", [
    ("1 2\n3 4\n", "iii", [1, 2, 3]),                       # continues over records, skips the rest
    ("10*1.5\n", "rrrrr", [1.5] * 5),                       # repeat count
    ("1,,3\n", "iii", [1, None, 3]),                        # null value between commas
    ("2*,7\n", "iii", [None, None, 7]),                     # r* nulls
    ("1,,,4\n", "iiii", [1, None, None, 4]),
    ("1 2 / 9\n", "iiii", [1, 2, None, None]),              # a slash ends the read
    ("0.1 (0.31E+02,-.31E+02) 0.05 0.025\n", "rcrr", [0.1, complex(31, -31), 0.05, 0.025]),
    ("1.0D+02 -.5E-1 3.\n", "rrr", [100.0, -0.05, 3.0]),   # D exponent, no leading zero
    ("\n\n5\n", "i", [5]),                                  # blank records hold no value
    ("'name with blanks' 2\n", "si", ["name with blanks", 2]),
])
def test_free_format_reads(text, kinds, expected):
    assert reader(text).free(kinds) == expected


def test_each_free_read_starts_a_new_record():
    r = reader("1 2 3\n4 5 6\n")
    assert r.free("i") == [1]
    assert r.free("ii") == [4, 5]
    assert r.at_end()


@pytest.mark.parametrize("text, kinds, where, what", [
    ("1 2\n", "iii", 2, "ends before"),
    ("1 x 3\n", "iii", 1, "'x' is not an integer"),
    ("1\n2.5\n", "ii", 2, "'2.5' is not an integer"),
    ("0.1 50. 0.05 0.025\n", "rcrr", 1, "complex pair"),
])
def test_unreadable_records_name_the_line(text, kinds, where, what):
    with pytest.raises(FileProblem) as info:
        reader(text).free(kinds, "the values")
    assert info.value.line == where
    assert what in str(info.value)
    assert "deck.txt" in str(info.value)


@pytest.mark.parametrize("text, value", [
    ("1.000-120", 1.0e-120), ("0.1000E+03", 100.0), ("*******", math.nan), ("", math.nan),
    ("-.9999E+03", -999.9), ("NaN", math.nan),
])
def test_real_fields(text, value):
    got = to_float(text)
    assert (math.isnan(got) and math.isnan(value)) or got == pytest.approx(value)


def test_fixed_fields_that_run_together():
    # "(1X,I2,I4,F9.1,I4,...)": a nine-digit coordinate has no blank before it
    line = "  1   8-150000.0   1  1.000E+01"
    r = reader(line)
    assert fixed_fields(line, [1, 2, 4, 9, 4, 11], "xiirir", r, "a record") == [1, 8, -150000.0, 1, 10.0]


def test_missing_file_is_refused_by_name(tmp_path):
    with pytest.raises(FileProblem) as info:
        RecordReader(tmp_path / "nothing_here")
    assert "nothing_here" in str(info.value)
