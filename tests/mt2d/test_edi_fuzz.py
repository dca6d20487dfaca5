"""Generated tests of the EDI reader and writer.

The reader gets damaged versions of valid files (truncations, flipped bytes,
lost, repeated and swapped lines and blocks, odd numbers, odd whitespace):
it must return a valid Site or raise FileProblem, nothing else.  The writer
gets generated stations and must give every value back through the reader.

The number of examples is kept modest for the test suite; set
MT2D_FUZZ_EXAMPLES (e.g. 20000) for a longer session; pytest's option
--hypothesis-show-statistics shows how often a damaged file was still read.
"""
import os

import numpy as np
import pytest
from hypothesis import HealthCheck, event, given, settings
from hypothesis import strategies as st
from hypothesis.extra import numpy as hnp

from edi_samples import FREQ, as_written, assert_site_equal, assert_valid_site, sample_site, sample_text
from mt2d.edi.read import read_edi
from mt2d.edi.write import edi_text, write_edi
from mt2d.errors import FileProblem
from mt2d.site import Site

EXAMPLES = int(os.environ.get("MT2D_FUZZ_EXAMPLES", "200"))
SETTINGS = settings(max_examples=EXAMPLES, deadline=None, database=None,
                    suppress_health_check=[HealthCheck.too_slow, HealthCheck.filter_too_much])


def _indented(text):
    return "\n".join(("    " + line if line and not line.startswith(">") else line)
                     for line in text.replace("//", "// ").split("\n"))


_SMALL = sample_site(FREQ[:4])
SOURCES = [sample_text(_SMALL), edi_text(_SMALL, info_lines=["generated"]),
           _indented(sample_text(sample_site(FREQ[::-1][:5])))]

ODD_NUMBERS = ["1e400", "-1e400", "nan", "NaN", "inf", "-Infinity", "1.0e+32", "-1.0E+32", "-0",
               "1e-400", "9" * 400, "1.2.3", "--1", "1e", ".", "+.e5", "0x10", "1_000", "1.0D+03",
               "\u0661", "1,5", "''", '"'] + [str(v) for v in (0.0, -1.0, 1e29, 1e30, 5e-324)]
ODD_LINES = [">", ">!", ">END", ">FREQ //3", ">FREQ //0", ">ZXXR ROT=ZROT //4", ">ZXX.VAR //99999",
             ">TXR.EXP //4", ">TROT //4", "LAT=91", "LONG=", "=", ">=MTSECT", "NFREQ=x",
             ">=SPECTRASECT", ">HEAD", "EMPTY=0", "EMPTY=1", ">ZYYI // ", ">ZXYR //12345678901",
             "1 2 3 4", "\t\t", "\r", "\x00"]
WHITESPACE = [" ", "\t", "\r", "\r\n", "\x0b", "\x0c", "\u00a0", "\u2028", "\x1c", "\x85", "\n\n"]

_index = st.integers(min_value=0, max_value=10**6)
MUTATIONS = st.one_of(
    st.tuples(st.just("truncate"), _index),
    st.tuples(st.just("flip"), _index, st.integers(0, 255)),
    st.tuples(st.just("delete line"), _index),
    st.tuples(st.just("repeat line"), _index),
    st.tuples(st.just("swap lines"), _index, _index),
    st.tuples(st.just("swap blocks"), _index, _index),
    st.tuples(st.just("drop block"), _index),
    st.tuples(st.just("number"), _index, st.one_of(
        st.sampled_from(ODD_NUMBERS), st.floats().map(repr), st.integers().map(str),
        st.text(max_size=6))),
    st.tuples(st.just("count"), _index, st.one_of(st.integers(-3, 50).map(str),
                                                  st.sampled_from(["", "x", "4.0", "1e1"]))),
    st.tuples(st.just("insert line"), _index, st.one_of(st.sampled_from(ODD_LINES),
                                                         st.text(max_size=12))),
    st.tuples(st.just("whitespace"), _index, st.sampled_from(WHITESPACE)),
)


def _lines_op(text, op):
    lines = text.split("\n")
    kind, i = op[0], op[1] % max(len(lines), 1)
    if kind == "delete line":
        del lines[i:i + 1]
    elif kind == "repeat line":
        lines[i:i] = lines[i:i + 1]
    elif kind == "swap lines":
        j = op[2] % max(len(lines), 1)
        if lines:
            lines[i], lines[j] = lines[j], lines[i]
    elif kind == "insert line":
        lines.insert(i, op[2])
    return "\n".join(lines)


def _blocks_op(text, op):
    """Swap or drop whole sections (a '>' line and what follows it)."""
    lines = text.split("\n")
    starts = [k for k, line in enumerate(lines) if line.strip().startswith(">")]
    chunks = [lines[a:b] for a, b in zip(starts, starts[1:] + [len(lines)])]
    if not chunks:
        return text
    prefix = lines[:starts[0]]
    i = op[1] % len(chunks)
    if op[0] == "drop block":
        del chunks[i]
    else:
        j = op[2] % len(chunks)
        chunks[i], chunks[j] = chunks[j], chunks[i]
    return "\n".join(prefix + [line for chunk in chunks for line in chunk])


def _token_op(text, op):
    """Replace the i-th number token, or the count of the i-th block."""
    lines = text.split("\n")
    if op[0] == "count":
        counted = [k for k, line in enumerate(lines) if "//" in line]
        if counted:
            k = counted[op[1] % len(counted)]
            lines[k] = lines[k][:lines[k].index("//") + 2] + op[2]
        return "\n".join(lines)
    spots = [(k, t) for k, line in enumerate(lines) if not line.lstrip().startswith(">")
             for t in range(len(line.split()))]
    if spots:
        k, t = spots[op[1] % len(spots)]
        tokens = lines[k].split()
        tokens[t] = op[2]
        lines[k] = " " + " ".join(tokens)
    return "\n".join(lines)


def damage(text: str, ops) -> bytes:
    data = None
    for op in ops:
        kind = op[0]
        if kind in ("truncate", "flip"):
            data = data if data is not None else text.encode("utf-8")
            if kind == "truncate":
                data = data[:op[1] % (len(data) + 1)]
            elif data:
                k = op[1] % len(data)
                data = data[:k] + bytes([op[2]]) + data[k + 1:]
            text = data.decode("utf-8", errors="replace")
            continue
        data = None
        if kind in ("swap blocks", "drop block"):
            text = _blocks_op(text, op)
        elif kind in ("number", "count"):
            text = _token_op(text, op)
        elif kind == "whitespace":
            k = op[1] % (len(text) + 1)
            text = text[:k] + op[2] + text[k:]
        else:
            text = _lines_op(text, op)
    return data if data is not None else text.encode("utf-8", errors="surrogatepass")


@pytest.fixture(scope="module")
def scratch(tmp_path_factory):
    return tmp_path_factory.mktemp("edi_fuzz")


@SETTINGS
@given(source=st.sampled_from(range(len(SOURCES))), ops=st.lists(MUTATIONS, min_size=1, max_size=6))
def test_damaged_files_give_a_valid_site_or_a_refusal(scratch, source, ops):
    path = scratch / "damaged.edi"
    path.write_bytes(damage(SOURCES[source], ops))
    try:
        site = read_edi(path)
    except FileProblem as refused:
        assert refused.path == str(path) and refused.problem
        assert refused.line is None or refused.line >= 1
        event("refused: " + " ".join(refused.problem.split()[:3]))
        return
    assert_valid_site(site)
    event("read")


# zero, or a magnitude 1e-30 .. 1e25 of either sign (drawn, not filtered)
finite = st.one_of(st.just(0.0), st.floats(min_value=1e-30, max_value=1e25),
                   st.floats(min_value=-1e25, max_value=-1e-30))
maybe_missing = st.one_of(finite, finite, finite, st.just(np.nan))


@st.composite
def stations(draw):
    nf = draw(st.integers(1, 14))
    freq = np.array(draw(st.lists(st.floats(1e-5, 1e5), min_size=nf, max_size=nf,
                                  unique_by=lambda f: float(f"{f:.7e}"))))
    if draw(st.booleans()):
        freq = np.sort(freq)
    values = lambda shape: draw(hnp.arrays(float, shape, elements=maybe_missing))  # noqa: E731
    variances = lambda shape: np.abs(values(shape))                                # noqa: E731
    z = values((nf, 2, 2)) + 1j * values((nf, 2, 2))
    z[np.isnan(z)] = complex(np.nan, np.nan)
    z_var = variances((nf, 2, 2))
    z_var[np.isnan(z)] = np.nan
    tipper = tipper_var = trot = None
    if draw(st.booleans()):
        tipper = values((nf, 2)) + 1j * values((nf, 2))
        tipper[np.isnan(tipper)] = complex(np.nan, np.nan)
        tipper_var = variances((nf, 2)) + 1e-6    # zeros with zero variance mark "no Hz"
        tipper_var[np.isnan(tipper)] = np.nan
        trot = draw(hnp.arrays(float, nf, elements=st.floats(-360, 360)))
    return Site(name=draw(st.text("ABCxyz019_-", min_size=1, max_size=8)),
                lat=draw(st.floats(-90, 90)), lon=draw(st.floats(-180, 180)),
                elev=draw(st.one_of(st.floats(-500, 9000), st.just(np.nan))),
                freq=freq, z=z, z_var=z_var, tipper=tipper, tipper_var=tipper_var,
                zrot=draw(hnp.arrays(float, nf, elements=st.floats(-360, 360))), trot=trot)


@SETTINGS
@given(site=stations())
def test_written_stations_read_back(scratch, site):
    path = write_edi(scratch / "written.edi", site)
    back = read_edi(path)
    assert_valid_site(back)
    assert_site_equal(back, as_written(site), rtol=1e-7)
    assert back.name == site.name
    assert abs(back.lat - site.lat) < 1e-7 and abs(back.lon - site.lon) < 1e-7
