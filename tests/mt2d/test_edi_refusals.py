"""Files the EDI reader refuses: each refusal names the file, the line where
there is one, and the problem; a folder read keeps the good files."""
import re

import numpy as np
import pytest

from edi_samples import drop_blocks, sample_text, set_value
from mt2d.edi.read import read_edi, read_edi_folder
from mt2d.errors import FileProblem

Z_BLOCKS = [f"Z{e}{s}" for e in ("XX", "XY", "YX", "YY") for s in ("R", "I", ".VAR")]
SPECTRA = "\n".join([">HEAD", 'DATAID="S1"', "LAT=10:00:00", "LONG=20:00:00", "", ">=SPECTRASECT",
                     "NFREQ=2", ">SPECTRA FREQ=1.0 ROTSPEC=0 AVGT=100 // 4", "1 2 3 4",
                     ">SPECTRA FREQ=0.5 ROTSPEC=0 AVGT=100 // 4", "1 2 3 4", ">END"])


def line_of(text, start):
    """Line number (1-based) of the first line beginning with `start`."""
    return next(n for n, line in enumerate(text.split("\n"), 1) if line.startswith(start))


def truncate_inside(text, block, keep_lines):
    lines = text.split("\n")
    start = line_of(text, f">{block} ")
    return "\n".join(lines[:start + keep_lines])


def truncate_before(text, block):
    return "\n".join(text.split("\n")[:line_of(text, f">{block} ") - 1])


def fewer(text, block):
    """`block` announces 7 values and holds 7."""
    text = text.replace(f">{block} ROT=ZROT //8", f">{block} ROT=ZROT //7")
    lines = text.split("\n")
    i = line_of(text, f">{block} ")
    lines[i + 1] = " ".join(lines[i + 1].split()[:-1])
    return "\n".join(lines)


# case -> (edit of the sample file, words of the problem, where the problem is in the edited
# text: the start of its line, or (start of a line, lines below it), or None for the whole file)
REFUSALS = {
    "truncated inside a block": (
        lambda t: truncate_inside(t, "ZXYI", 1), "announces 8 values but only 6 follow before the "
        "next section (truncated or damaged file)", ">ZXYI"),
    "truncated between blocks": (
        lambda t: truncate_before(t, "TYR.EXP"), "no >END line: the file is incomplete", None),
    "more values than announced": (
        lambda t: set_value(t, "ZYXR", 7, "1.0 2.0"), "announces 8 values but 9 follow",
        ">ZYXR"),
    "no impedance blocks": (
        lambda t: drop_blocks(t, *Z_BLOCKS), "no impedance blocks (ZXXR ... ZYY.VAR)", None),
    "only rho and phase": (
        lambda t: drop_blocks(t, *Z_BLOCKS).replace(">TROT.EXP", ">RHOXY"),
        "only apparent resistivity and phase", None),
    "spectra only": (lambda t: SPECTRA, "the file holds spectra (>=SPECTRASECT)", None),
    "count other than the frequencies": (
        lambda t: fewer(t, "ZXYR"), ">ZXYR has //7 values but >FREQ has 8 frequencies",
        ">ZXYR"),
    "a text that is not a number": (
        lambda t: set_value(t, "ZYX.VAR", 7, "1.2x3e+01"), ">ZYX.VAR: '1.2x3e+01' is not a number",
        (">ZYX.VAR", 2)),
    "a decimal comma": (
        lambda t: set_value(t, "FREQ", 1, "316,2"), ">FREQ: '316,2' is not a number",
        (">FREQ", 1)),
    "no frequencies": (lambda t: drop_blocks(t, "FREQ"), "no >FREQ block", None),
    "zero frequencies": (
        lambda t: re.sub(r">FREQ //8\n[^>]*", ">FREQ //0\n", t),
        ">FREQ //0: no frequencies", ">FREQ"),
    "a negative frequency": (
        lambda t: set_value(t, "FREQ", 2, "-1.0e+02"), "frequency 3 of 8 is missing or not positive",
        ">FREQ"),
    "an empty frequency": (
        lambda t: set_value(t, "FREQ", 7, "1.0e+32"), "frequency 8 of 8 is missing or not positive",
        ">FREQ"),
    "a frequency twice": (
        lambda t: set_value(t, "FREQ", 3, "1.000000e+02"), ">FREQ: 100 Hz is given twice",
        ">FREQ"),
    "no position": (
        lambda t: re.sub(r"(?m)^(REF)?(LAT|LONG)=.*\n", "", t), "no position: LAT and LONG (or LON) "
        "are not both in >HEAD, nor REFLAT and REFLONG in >=DEFINEMEAS", None),
    "a latitude that is not an angle": (
        lambda t: re.sub(r"(?m)^LAT=.*$", "LAT=19:16:04.497S", t),
        "LAT=19:16:04.497S: not an angle in degrees (D:M:S or decimal)", "LAT="),
    "a latitude off the globe": (
        lambda t: re.sub(r"(?m)^LAT=.*$", "LAT=-91:00:00", t),
        "LAT=-91:00:00: outside -90 to 90 degrees", "LAT="),
    "an elevation that is not a number": (
        lambda t: t.replace("ELEV=217", "ELEV=217 m"), "ELEV=217 m: not a number",
        "ELEV="),
    "an EMPTY that is not a number": (
        lambda t: t.replace("EMPTY=1.0e+32", "EMPTY=none"), "EMPTY=none: not a number",
        "EMPTY="),
    "an impedance element without its variance": (
        lambda t: drop_blocks(t, "ZXY.VAR"), "impedance XY is incomplete: no >ZXY.VAR block beside "
        ">ZXYR", ">ZXYR"),
    "a tipper element without two blocks": (
        lambda t: drop_blocks(t, "TYR.EXP", "TYVAR.EXP"), "tipper TY is incomplete: no >TYR.EXP or "
        ">TYVAR.EXP block beside >TYI.EXP", ">TYI.EXP"),
    "a block given twice": (
        lambda t: t.replace(">TXR.EXP", ">ZXXR"), ">ZXXR repeats >ZXXR of line",
        ">ZXXR //"),
    "a block under both spellings": (
        lambda t: t.replace(">TXR.EXP", ">TROT"), ">TROT repeats >TROT.EXP of line",
        ">TROT //"),
    "a block without its count": (
        lambda t: t.replace(">ZYYI ROT=ZROT //8", ">ZYYI ROT=ZROT"), ">ZYYI has no value count (//n)",
        ">ZYYI"),
    "a count that is not a number": (
        lambda t: t.replace(">ZYYI ROT=ZROT //8", ">ZYYI ROT=ZROT //eight"),
        ">ZYYI: the value count '//eight' is not a whole number", ">ZYYI"),
    "an NFREQ option that disagrees": (
        lambda t: t.replace(">ZYYI ROT=ZROT //8", ">ZYYI NFREQ=9 //8"),
        ">ZYYI states NFREQ=9 but has //8", ">ZYYI"),
    "NFREQ of MTSECT that disagrees": (
        lambda t: t.replace("NFREQ=8", "NFREQ=9"), ">=MTSECT states NFREQ=9 but >FREQ has 8 "
        "frequencies", "NFREQ="),
    "no HEAD": (lambda t: t.replace(">HEAD", ">HEAP"), "no >HEAD section: not an EDI file", None),
    "an empty file": (lambda t: "", "no >HEAD section: not an EDI file", None),
    "a binary file": (lambda t: "\x00\x01\x02 PK\x03\x04" * 20, "no >HEAD section", None),
}


@pytest.mark.parametrize("case", REFUSALS)
def test_refusals_name_the_file_the_line_and_the_problem(tmp_path, case):
    edit, problem, line = REFUSALS[case]
    text = edit(sample_text())
    path = tmp_path / "bad.edi"
    path.write_text(text)
    with pytest.raises(FileProblem) as refused:
        read_edi(path)
    assert refused.value.path == str(path)
    assert problem in refused.value.problem
    start, below = (line, 0) if isinstance(line, str) else line or (None, None)
    expected_line = line_of(text, start) + below if start else None
    assert refused.value.line == expected_line
    where = f"{path}, line {expected_line}: " if expected_line else f"{path}: "
    assert str(refused.value).startswith(where)


def test_a_file_that_cannot_be_opened(tmp_path):
    with pytest.raises(FileProblem, match="cannot be read"):
        read_edi(tmp_path / "absent.edi")
    (tmp_path / "dir.edi").mkdir()
    with pytest.raises(FileProblem, match="cannot be read"):
        read_edi(tmp_path / "dir.edi")


def test_a_negative_variance_is_kept_as_missing(tmp_path):
    path = tmp_path / "v.edi"
    path.write_text(set_value(sample_text(), "ZXY.VAR", 3, "-1.0e-03"))
    site = read_edi(path)
    assert np.isnan(site.z_var[3, 0, 1]) and np.isfinite(site.z[3, 0, 1])
    assert ">ZXY.VAR negative at 1 frequencies: taken as missing" in site.notes


def test_folder_keeps_the_good_files_and_lists_the_refused(tmp_path):
    good = sample_text()
    (tmp_path / "b.edi").write_text(good.replace("SYN01", "B"))
    (tmp_path / "A.EDI").write_text(good.replace("SYN01", "A"))
    (tmp_path / "c.edi").write_text(truncate_inside(good, "ZXXI", 1))
    (tmp_path / "d.edi").write_text(good.replace("SYN01", "D"))
    (tmp_path / "notes.txt").write_text(good)
    (tmp_path / "sub.edi").mkdir()
    sites, refused = read_edi_folder(tmp_path)
    assert [s.name for s in sites] == ["A", "B", "D"]
    assert len(refused) == 1 and refused[0].path == str(tmp_path / "c.edi")
    assert "truncated" in refused[0].problem


@pytest.mark.parametrize("make", [lambda p: p.mkdir(), lambda p: None,
                                  lambda p: (p.mkdir(), (p / "x.txt").write_text("x")),
                                  lambda p: p.write_text(sample_text())],
                         ids=["empty folder", "no folder", "no EDI file", "a file"])
def test_folder_without_edi_files_is_refused(tmp_path, make):
    folder = tmp_path / "survey"
    make(folder)
    with pytest.raises(FileProblem) as refused:
        read_edi_folder(folder)
    assert refused.value.path == str(folder)
