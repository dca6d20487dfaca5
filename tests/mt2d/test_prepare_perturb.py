"""mt2d prepare --perturb SEED: the data perturbed by Gaussian noise of
their errors (an ensemble member's data).  The noise has the errors'
size, leaves missing data and errors alone, depends on the seed only, and
both programs' files carry the same perturbed data."""
import math

import numpy as np
import pytest

from conftest import REPO
from prepared import read_datinmt, read_vqn2di_data
from mt2d.edi.read import read_edi_folder
from mt2d.errors import Mt2dError
from mt2d.impedance import ModeData, TipperData
from mt2d.prepare.command import Options, prepare_sites
from mt2d.prepare.perturb import perturbed

SURVEY_EDI = REPO / "examples" / "survey" / "edi"


def mode(rel, shape=(40, 250), rho=100.0, phase=45.0):
    present = np.ones(shape, dtype=bool)
    return ModeData(np.full(shape, rho), np.full(shape, phase), np.full(shape, rel), present)


def tipper(sigma, shape=(40, 250)):
    return TipperData(np.full(shape, 0.1 - 0.05j), np.full(shape, sigma), np.ones(shape, dtype=bool))


@pytest.mark.parametrize("rel, sigma", [(0.01, 0.02), (0.05, 0.005), (0.2, 0.05)])
def test_the_noise_has_the_size_of_the_errors(rel, sigma):
    """log rho moves by 2 r / ln 10 decades and the phase by r radians
    (first order), the tipper's parts by sigma: standard deviations of 1
    in units of the error, mean 0 (10 000 data of each)."""
    te, tm, ty = perturbed(mode(rel), mode(rel, rho=10.0, phase=60.0), tipper(sigma), seed=11)
    for data, rho, phase in ((te, 100.0, 45.0), (tm, 10.0, 60.0)):
        # |1 + r g|^2 and arg(1 + r g) over their first-order size
        amp = np.log(data.rho / rho) / (2 * rel)
        turn = np.radians(data.phase - phase) / rel
        for z in (amp, turn):
            assert abs(z.mean()) < 0.05 + rel and abs(z.std() - 1.0) < 0.03 + rel
        assert abs(np.corrcoef(amp.ravel(), turn.ravel())[0, 1]) < 0.05
        np.testing.assert_array_equal(data.rel, rel)
    for part in ((ty.value - (0.1 - 0.05j)) / sigma).real, ((ty.value - (0.1 - 0.05j)) / sigma).imag:
        assert abs(part.mean()) < 0.05 and abs(part.std() - 1.0) < 0.03
    np.testing.assert_array_equal(ty.sigma, sigma)


def test_the_seed_alone_decides_and_each_datum_keeps_its_draw():
    te, tm, ty = mode(0.05, (3, 5)), mode(0.05, (3, 5)), tipper(0.02, (3, 5))
    a, b, c = perturbed(te, tm, ty, 4), perturbed(te, tm, ty, 4), perturbed(te, tm, ty, 5)
    for got, again, other in ((a[0].rho, b[0].rho, c[0].rho), (a[1].phase, b[1].phase, c[1].phase),
                              (a[2].value, b[2].value, c[2].value)):
        np.testing.assert_array_equal(got, again)
        assert not np.allclose(got, other)
    # A missing datum stays missing, and its neighbours keep the noise they had.
    gaps = ModeData(te.rho.copy(), te.phase.copy(), te.rel.copy(), te.present.copy())
    gaps.present[1, 2] = False
    gaps.rho[1, 2] = gaps.phase[1, 2] = gaps.rel[1, 2] = np.nan
    holed = perturbed(gaps, tm, ty, 4)[0]
    assert np.isnan(holed.rho[1, 2]) and np.isnan(holed.phase[1, 2])
    keep = gaps.present
    np.testing.assert_array_equal(holed.rho[keep], a[0].rho[keep])
    np.testing.assert_array_equal(holed.phase[keep], a[0].phase[keep])
    np.testing.assert_array_equal(holed.present, keep)


@pytest.fixture(scope="module")
def survey_prepared(tmp_path_factory):
    """The survey example prepared as it is, and with --perturb 7."""
    sites, problems = read_edi_folder(SURVEY_EDI)
    tmp = tmp_path_factory.mktemp("perturb")
    out = {}
    for label, seed in (("plain", None), ("noisy", 7)):
        o = Options(periods=6, azimuth=60.0, tipper=True, perturb=seed)
        prepare_sites(sites, problems, SURVEY_EDI, tmp / label, o)
        out[label] = tmp / label
    return out


def test_both_programs_get_the_same_perturbed_data_and_the_same_errors(survey_prepared):
    plain, noisy = survey_prepared["plain"], survey_prepared["noisy"]
    for name in ("te.dat", "tm.dat"):
        a, b = read_vqn2di_data(plain / "vqn2di" / name), read_vqn2di_data(noisy / "vqn2di" / name)
        assert a.keys() == b.keys()
        moved = []
        for s in a:
            for ra, rb in zip(a[s], b[s]):
                assert ra[0] == rb[0] and ra[3:] == rb[3:]       # period and errors as they were
                moved.append(math.log(rb[1] / ra[1]) / ra[3])      # rho's relative error is e1
        assert 0.5 < np.std(moved) < 1.6
    kf_plain, kf_noisy = read_datinmt(plain / "kf2d" / "datinmt"), read_datinmt(noisy / "kf2d" / "datinmt")
    vq_te = read_vqn2di_data(noisy / "vqn2di" / "te.dat")
    for s, ((name, fa), (_, fb)) in enumerate(zip(kf_plain, kf_noisy), start=1):
        for q, (da, db) in enumerate(zip(fa, fb)):
            assert (da["srxy"], da["spxy"], da["skzy"]) == (db["srxy"], db["spxy"], db["skzy"])
            assert db["kzy"] != da["kzy"]                         # the tipper has its noise too
        # kf2d's TE apparent resistivities are vqn2di's (same noise), period by period
        got = {round(d["per"], 6): d["rxy"] for d in fb}
        for period, rho, *_ in vq_te[s]:
            assert got[round(period, 6)] == pytest.approx(rho, rel=1e-5)
    for program, name in (("vqn2di", "model.mod"), ("vqn2di", "vqn2di_params"), ("kf2d", "in2dmt"),
                          ("kf2d", "i2mtpr")):
        assert (plain / program / name).read_bytes() == (noisy / program / name).read_bytes(), name
    assert "perturbed by Gaussian noise of their errors (impedance and tipper), seed 7" in \
        (noisy / "summary.txt").read_text()


def test_a_negative_seed_is_refused(tmp_path):
    sites, problems = read_edi_folder(SURVEY_EDI)
    with pytest.raises(Mt2dError, match="--perturb -1"):
        prepare_sites(sites, problems, SURVEY_EDI, tmp_path / "out", Options(perturb=-1))
    assert not (tmp_path / "out").exists()
