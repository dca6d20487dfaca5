"""EDI files as different writers produce them: small hand-made texts, one
per dialect, each with the numbers reading must give (worked out by hand
below, independently of the reader)."""
import numpy as np
import pytest

from mt2d.edi.read import read_edi, read_edi_folder
from mt2d.impedance import CANNOT_ROTATE, TE, TM, in_profile_frame
from mt2d.prepare.periods import screen

CHANNELS = ("HX", "HY", "HZ", "EX", "EY")
ELEMENTS = {"XX": (0, 0), "XY": (0, 1), "YX": (1, 0), "YY": (1, 1)}


def edi_text(freq, z, tipper=None, zrot=None, trot=None, head=(), info=(), channels=CHANNELS,
             z_var=1e-2, t_var=1e-4, lat="-30:00:00", lon="135:00:00", freq_text=None):
    """A minimal file: z maps 'XY' ... to one complex per frequency (missing
    elements have no blocks), tipper maps 'TX', 'TY' likewise; numbers
    written as given (a str is written as it stands)."""
    n = len(freq)

    def block(name, values, opt=""):
        return [f">{name} {opt}//{n}", " ".join(v if isinstance(v, str) else f"{v:.7e}" for v in values)]

    lines = [">HEAD", "DATAID=S1", f"LAT={lat}", f"LONG={lon}", "ELEV=10", *head, ">INFO", *info,
             ">=DEFINEMEAS"]
    lines += [f">{'H' if c[0] == 'H' else 'E'}MEAS ID={k + 1} CHTYPE={c}" for k, c in enumerate(channels)]
    lines += [">=MTSECT", f"NFREQ={n}"]
    lines += block("FREQ", freq_text or freq)
    if zrot is not None:
        lines += block("ZROT", zrot)
    for e, values in z.items():
        lines += block(f"Z{e}R", [v if isinstance(v, str) else v.real for v in values], "ROT=ZROT ")
        lines += block(f"Z{e}I", [v if isinstance(v, str) else v.imag for v in values], "ROT=ZROT ")
        lines += block(f"Z{e}.VAR", [z_var] * n if not isinstance(z_var, list) else z_var, "ROT=ZROT ")
    if tipper is not None:
        if trot is not None:
            lines += block("TROT", trot)
        for e, values in tipper.items():
            lines += block(f"{e}R.EXP", [v.real for v in values])
            lines += block(f"{e}I.EXP", [v.imag for v in values])
            lines += block(f"{e}VAR.EXP", [t_var if v != 0 else 0.0 for v in values])
    return "\n".join(lines + [">END"])


def read(tmp_path, text, name="s.edi"):
    (tmp_path / name).write_text(text)
    return read_edi(tmp_path / name)


# A 2D tensor in north/east axes: Zxy = a, Zyx = b, no diagonal.  In axes
# turned by 45 degrees (c^2 = s^2 = cs = 1/2): Zxx' = (a + b)/2, Zxy' =
# (a - b)/2, Zyx' = (b - a)/2, Zyy' = -(a + b)/2; by -45 the diagonal
# changes sign.  With a = 4+4i, b = -2-2i:
A, B = 4 + 4j, -2 - 2j
TURNED_45 = {"XX": 1 + 1j, "XY": 3 + 3j, "YX": -3 - 3j, "YY": -1 - 1j}
TURNED_M45 = {"XX": -1 - 1j, "XY": 3 + 3j, "YX": -3 - 3j, "YY": 1 + 1j}
NORTH_EAST = np.array([[0, A], [B, 0]])
# Tipper [Tx, Ty] = [0, t] in axes turned by 45: T' = T R^T = [t s, t c].
T = 0.2 + 0.1j
T_45 = T / np.sqrt(2)


def z_of(*columns):
    """element -> values over frequencies from per-frequency dicts."""
    return {e: [c[e] for c in columns] for e in ELEMENTS}


def test_rotation_by_the_files_zrot_and_trot_frequency_by_frequency(tmp_path):
    site = read(tmp_path, edi_text([10.0, 1.0], z_of(TURNED_45, TURNED_M45),
                                   tipper={"TX": [T_45, -T_45], "TY": [T_45, T_45]},
                                   zrot=[45.0, -45.0], trot=[45.0, -45.0]))
    for f in range(2):
        np.testing.assert_allclose(site.z[f], NORTH_EAST, atol=1e-6)
        np.testing.assert_allclose(site.tipper[f], [0, T], atol=1e-7)
    np.testing.assert_array_equal(site.zrot, [45.0, -45.0])
    assert site.applied == ["ZROT -45 to 45 degrees turned back to north/east",
                            "TROT -45 to 45 degrees turned back to north/east"]
    # variances 1e-2 on every element: rotated, each is (c^2 + s^2)^2 1e-2 = 1e-2
    np.testing.assert_allclose(site.z_var, 1e-2, rtol=1e-6)


# dialect -> (file text, what reading must give)
def _case_exp_minus():
    text = edi_text([10.0], {"XY": [np.conj(A)], "YX": [np.conj(B)]},
                    info=["SIGN CONVENTION: exp(-iwt)"])
    return text, lambda s: (np.allclose(s.z[0, 0, 1], A) and np.allclose(s.z[0, 1, 0], B)
                            and s.applied == ["exp(-iwt) values conjugated to exp(+iwt)"])


def _case_no_hz():
    text = edi_text([10.0], {"XY": [A], "YX": [B]}, tipper={"TX": [0.1 + 0j], "TY": [0.2 + 0j]},
                    channels=("HX", "HY", "EX", "EY"))
    return text, lambda s: s.tipper is None and any("no Hz channel" in n for n in s.notes)


def _case_zero_tipper():
    text = edi_text([10.0, 1.0], {"XY": [A, A], "YX": [B, B]},
                    tipper={"TX": [0j, 0j], "TY": [0j, 0j]})
    return text, lambda s: s.tipper is None and any("zeros with zero variance" in n for n in s.notes)


def _case_some_zero_tipper():
    text = edi_text([10.0, 1.0], {"XY": [A, A], "YX": [B, B]},
                    tipper={"TX": [0.1 + 0j, 0j], "TY": [0.2 + 0j, 0j]})
    return text, lambda s: (np.allclose(s.tipper[0], [0.1, 0.2]) and np.isnan(s.tipper[1]).all()
                            and np.isnan(s.tipper_var[1]).all())


def _case_placeholder_frequencies():
    # two missing frequencies written as 999 Hz, their data EMPTY
    empty = "1.0e32"
    text = edi_text([999.0, 10.0, 999.0], {"XY": [empty, A, empty], "YX": [empty, B, empty]},
                    z_var=[empty, 1e-2, empty], freq_text=["999.0000", "10.0", "999.0000"])
    return text, lambda s: (list(s.freq) == [10.0] and np.allclose(s.z[0, 0, 1], A)
                            and "2 placeholder frequencies (missing, not positive or repeated, "
                                "without data) left out" in s.notes)


def _case_inf_variance():
    text = edi_text([10.0, 1.0], {"XY": [A, A], "YX": [B, B]}, z_var=["INF", 1e-2])
    return text, lambda s: (np.isnan(s.z_var[0, 0, 1]) and s.z_var[1, 0, 1] == 1e-2
                            and np.allclose(s.z[0, 0, 1], A)
                            and "INF or NaN written 2 times: read as missing" in s.notes)


def _case_padded_dms():
    text = edi_text([10.0], {"XY": [A], "YX": [B]}, lat="50:27: 4.12", lon="30:31: 0.50")
    return text, lambda s: (s.lat == pytest.approx(50 + 27 / 60 + 4.12 / 3600, abs=1e-12)
                            and s.lon == pytest.approx(30 + 31 / 60 + 0.5 / 3600, abs=1e-12))


def _case_geographic_statement():
    # MTpy: geographic axes stated, ZROT records the rotation it made
    text = edi_text([10.0], {"XY": [A], "YX": [B]}, zrot=[347.5],
                    head=["COORDINATE_SYSTEM=geographic"])
    return text, lambda s: (s.z[0, 0, 1] == A and s.z[0, 1, 0] == B and len(s.applied) == 1
                            and "not applied: the file states geographic axes" in s.applied[0])


def _case_scalar_quarter_turn():
    # Zxy only, in axes turned by 90 degrees: north/east Zyx = -Zxy'
    # (R(-90) = [[0, -1], [1, 0]] gives Z = [[Zyy', -Zyx'], [-Zxy', Zxx']]).
    text = edi_text([10.0], {"XY": [A]}, zrot=[90.0])
    return text, lambda s: (np.allclose(s.z[0, 1, 0], -A) and np.isnan(s.z[0, 0, 1])
                            and s.z_axes[0] == 0.0)


def _case_scalar_turned():
    # Zxy only, in axes turned by 20 degrees: cannot be rotated, kept as written
    text = edi_text([10.0], {"XY": [A]}, zrot=[20.0])
    return text, lambda s: (np.allclose(s.z[0, 0, 1], A) and s.z_axes[0] == 20.0
                            and "cannot be turned back" in s.applied[1])


DIALECTS = {
    "exp(-iwt) stated": _case_exp_minus,
    "tipper blocks without an Hz channel": _case_no_hz,
    "tipper of zeros with zero variance": _case_zero_tipper,
    "tipper zero at some frequencies": _case_some_zero_tipper,
    "missing frequencies written as 999": _case_placeholder_frequencies,
    "INF variance": _case_inf_variance,
    "blank-padded D:M:S": _case_padded_dms,
    "geographic axes stated beside ZROT": _case_geographic_statement,
    "scalar file turned a quarter turn": _case_scalar_quarter_turn,
    "scalar file turned 20 degrees": _case_scalar_turned,
}


@pytest.mark.parametrize("case", DIALECTS.values(), ids=DIALECTS.keys())
def test_dialects(tmp_path, case):
    text, holds = case()
    assert holds(read(tmp_path, text))


@pytest.mark.parametrize("zrot, angle, te, tm", [
    (0.0, 3.0, A, None),          # along the profile frame within 5 degrees: Zxy is TE
    (0.0, 88.0, None, -A),        # a quarter turn: Zy'x' = -Zxy is TM
    (20.0, 18.0, A, None),        # axes of the file 2 degrees from the strike
    (0.0, 20.0, None, None),      # too far from the strike: nothing, with the reason
])
def test_scalar_file_in_the_profile_frame(tmp_path, zrot, angle, te, tm):
    frame = in_profile_frame(read(tmp_path, edi_text([10.0], {"XY": [A]}, zrot=[zrot])), angle)
    for mode, want in ((TE, te), (TM, tm)):
        if want is None:
            assert np.isnan(frame.z[mode][0])
        else:
            assert frame.z[mode][0] == pytest.approx(want)
    if te is None and tm is None:
        assert list(screen(frame, TE, 0.5)) == [CANNOT_ROTATE]


def test_shared_dataids_fall_back_to_the_file_names(tmp_path):
    for name in ("a.edi", "b.edi", "c.edi"):
        text = edi_text([10.0], {"XY": [A], "YX": [B]})
        (tmp_path / name).write_text(text.replace("DATAID=S1", "DATAID=GEO" if name != "c.edi"
                                                  else "DATAID=C7"))
    sites, refused = read_edi_folder(tmp_path)
    assert refused == [] and [s.name for s in sites] == ["a", "b", "C7"]
    assert 'DATAID "GEO" is shared by 2 files: named by the file name' in sites[0].notes
