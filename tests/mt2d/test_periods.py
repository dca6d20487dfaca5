"""The common period set and every site's data at it: exact matches,
interpolation checked against the analytic layered earth, and the reason
given for every datum that is left out."""
import numpy as np
import pytest

import layered1d
from mt2d.errors import Mt2dError
from mt2d.impedance import TE, TM, FrameData
from mt2d.prepare.periods import (EXACT, INTERPOLATED, TIPPER, check_given_periods, choose_periods,
                                  common_data)

LAYERS = ([100.0, 10.0, 1000.0], [1000.0, 4000.0])


def frame(periods, name="S", layers=LAYERS, rel=0.01, tipper=True):
    p = np.asarray(periods, float)
    z = layered1d.impedance(*layers, p)
    r = np.full(len(p), rel)
    ty = np.full(len(p), 0.1 + 0.05j) if tipper else None
    return FrameData(name, p, {TE: z.copy(), TM: -z}, {TE: r.copy(), TM: r.copy()},
                     ty, np.full(len(p), 0.01) if tipper else None)


def test_exact_matches_and_interpolation_against_the_analytic_response():
    own = np.logspace(-2, 2, 41)                       # ten per decade
    common = np.concatenate([own[::8], np.sqrt(own[:-1] * own[1:])[::7]])
    common.sort()
    d = common_data([frame(own)], common)
    how = d.tables[TE].how[0]
    exact = np.isin(common, own)
    assert list(how[exact]) == [EXACT] * exact.sum()
    assert list(how[~exact]) == [INTERPOLATED] * (~exact).sum()
    ra, ph = layered1d.rho_phase(*LAYERS, common)
    for mode in (TE, TM):
        np.testing.assert_allclose(d.rho(mode)[0], ra, rtol=1e-2)
        np.testing.assert_allclose(d.phase(mode)[0], ph, atol=0.3)
        np.testing.assert_allclose(d.rho(mode)[0][exact], ra[exact], rtol=1e-12)
    np.testing.assert_allclose(d.tables[TIPPER].value[0], 0.1 + 0.05j)


def damaged(mode, kind):
    f = frame([1.0, 2.0, 4.0, 8.0, 16.0])
    if kind == "empty":
        f.z[mode][2] = np.nan
    elif kind == "no variance":
        f.rel[mode][2] = np.nan
    elif kind == "large error":
        f.rel[mode][2] = 0.8
    elif kind == "quadrant":
        f.z[mode][2] = f.z[mode][2] * np.exp(1j * np.pi / 2 * (1 if mode == TE else -1)) * 1.5
    return f


REASONS = [
    ("empty", "empty in the file"),
    ("no variance", "no variance in the file"),
    ("large error", "error above 50 % of |Z|"),
    ("quadrant", "phase outside 0..90 degrees"),
]


@pytest.mark.parametrize("kind, reason", REASONS)
@pytest.mark.parametrize("mode", [TE, TM])
def test_unusable_data_are_left_out_with_their_reason(mode, kind, reason):
    f = damaged(mode, kind)
    other = TM if mode == TE else TE
    # At 4 s the site's own datum is unusable; 3 s lies between 2 and 8 s,
    # 0.6 decade apart; 1.5 s interpolates 1 and 2 s; 32 s is beyond 16 s.
    d = common_data([f], [1.5, 3.0, 4.0, 32.0])
    assert list(d.tables[mode].how[0]) == [INTERPOLATED, "no usable data within 0.5 decade", reason,
                                            "outside the site's usable periods"]
    assert list(d.tables[other].how[0]) == [INTERPOLATED, INTERPOLATED, EXACT,
                                             "outside the site's usable periods"]
    assert d.counts(mode) == {INTERPOLATED: 1, reason: 1, "no usable data within 0.5 decade": 1,
                              "outside the site's usable periods": 1}
    assert np.isnan(d.rho(mode)[0][2]) and not d.tables[mode].present[0][2]


def test_wider_gap_allows_the_interpolation():
    d = common_data([damaged(TE, "empty")], [3.0], max_gap=0.7)
    assert d.tables[TE].how[0, 0] == INTERPOLATED


def test_site_without_tipper():
    d = common_data([frame([1.0, 10.0], tipper=False)], [1.0, 3.0])
    assert list(d.tables[TIPPER].how[0]) == ["no tipper in the file"] * 2
    assert not d.tables[TIPPER].present.any()


def test_chosen_periods_are_the_sites_own_and_span_the_data():
    own = np.logspace(-3, 3, 79)                     # thirteen per decade
    sites = [frame(own, "A"), frame(own[5:], "B"), frame(own * 1.07, "C")]
    p = choose_periods(sites, 20, 0.5)
    assert len(p) == 20
    # The ends: 1000 s (A and B) wins over 1070 s (C only) within the half step.
    assert p[0] == pytest.approx(own[0]) and p[-1] == pytest.approx(own[-1])
    # Each period is one that the most sites have: A's and B's, except at
    # the ends of the range.
    inner = p[1:-1]
    assert all(np.isclose(own, t, rtol=1e-9).any() for t in inner)
    assert np.all(np.diff(np.log10(p)) > 0.15)


@pytest.mark.parametrize("given, message", [
    ([0.001, 1.0], "period 0.001 s lies outside the range of the data, 0.01 .. 100 s"),
    ([1.0, 1000.0], "period 1000 s lies outside"),
    ([1.0, 1.0], "gives the period 1 s twice"),
])
def test_given_periods_outside_the_data_are_refused(given, message):
    with pytest.raises(Mt2dError, match=message.replace("(", r"\(").replace(".", r"\.")):
        check_given_periods([frame(np.logspace(-2, 2, 9))], given, 0.5)
