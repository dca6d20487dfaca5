"""The summary's reader notes: each kind once, with the sites' own numbers
where they differ (never a placeholder)."""
from types import SimpleNamespace

import pytest

from mt2d.prepare.report import _reader_notes


def sites(*notes_by_site):
    return [SimpleNamespace(name=f"S{k + 1}", notes=list(notes)) for k, notes in enumerate(notes_by_site)]


CASES = [  # notes of each site, the summary's lines
    ((["ZROT 12.5 degrees at every frequency: stored, not applied"],) * 3,
     ["  reader (all 3 sites): ZROT 12.5 degrees at every frequency: stored, not applied"]),
    ((["tipper missing (TX or TY) at 3 of 40 frequencies"], ["tipper missing (TX or TY) at 5 of 40 frequencies"],
      ["tipper missing (TX or TY) at 3 of 40 frequencies"]),
     ["  reader (all 3 sites): tipper missing (TX or TY) at 3..5 of 40 frequencies",
      "      3: S1, S3; 5: S2"]),
    ((["impedance missing at 2 of 42 frequencies"], [], ["impedance missing at 10 of 48 frequencies"]),
     ["  reader (all but S2): impedance missing at 2..10 of 42..48 frequencies",
      "      2/42: S1; 10/48: S3"]),
    ((["ZROT 0 degrees at every frequency: stored, not applied", "no TROT block: the frame of the data is not stated"],
      ["ZROT 347.5 degrees at every frequency: stored, not applied"]),
     ["  reader (all 2 sites): ZROT 0..347.5 degrees at every frequency: stored, not applied",
      "      0: S1; 347.5: S2",
      "  reader (S1): no TROT block: the frame of the data is not stated"]),
]


def test_many_sites_numbers_are_wrapped():
    out = _reader_notes(sites(*[[f"impedance missing at {k} of 90 frequencies"] for k in range(1, 21)]))
    assert out[0] == "  reader (all 20 sites): impedance missing at 1..20 of 90 frequencies"
    assert 1 < len(out) < 6 and all(len(line) <= 100 and line.startswith("      ") for line in out[1:])
    assert " ".join(out[1:]).split() == " ".join(f"{k}: S{k};" for k in range(1, 21)).rstrip(";").split()


@pytest.mark.parametrize("notes, lines", CASES)
def test_reader_notes_give_every_sites_numbers(notes, lines):
    out = _reader_notes(sites(*notes))
    assert out == lines
    assert not any(" n " in line or "(n " in line for line in out)
