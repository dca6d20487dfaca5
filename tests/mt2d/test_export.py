"""mt2d export: EDI files of a run's computed responses, read back through
the EDI reader and turned to the strike as the preparation turns field
data, give the run's apparent resistivities and phases (0.1 %, 0.05
degrees) and kf2d's tipper; the frame angle agrees with pyproj's meridian
convergence; on a vertical contact the real induction arrow points away
from the conductor."""
import math
import shutil

import numpy as np
import pytest

from block_runs import kf2d_block, kf2d_forward, run_program, vqn2di_block  # noqa: F401
from mt2d.cli import main
from mt2d.export.computed_sites import METRES_PER_DEGREE, NOMINAL_Z_ERROR, site_of
from mt2d.edi.read import read_edi, read_edi_folder
from mt2d.export.command import export_run, file_names
from mt2d.impedance import TE, TM, apparent_resistivity, in_profile_frame, phase_deg, rotate_z
from mt2d.runs import open_run
from mt2d.runs.common import COMPONENTS, SiteResponses
from mt2d.survey import Survey, SurveySite
from prepared import prepare, read_vqn2di_data
from synthetic import Line, frame_tensor, geographic_angle, make_sites

RUNS = ("vqn2di_block", "kf2d_block", "kf2d_forward")
STRIKE = 30.0                 # grid strike of the surveys written here (azimuth 120)


def edi_phase(run, values):
    """A program's phase in the EDI convention (first quadrant, exp(+iwt))."""
    return -values if run.time_factor == "exp(-iwt)" else values


def add_survey(folder) -> Survey:
    """A survey.json that puts the run's sites on a line of azimuth 120
    degrees in UTM zone 53 S, as `mt2d prepare` would have."""
    run = open_run(folder)
    responses = run.responses()
    x = np.array([r.x for r in responses])
    line = Line(distances=tuple(x - x[0]))
    _, _, lat, lon = line.positions()
    sites = [SurveySite(f"SY{r.station:02d}", float(d), 0.0, float(la), float(lo), 200.0 + r.station,
                        r.column, r.station) for r, d, la, lo in zip(responses, x - x[0] + 500.0, lat, lon)]
    survey = Survey(run.program, line.azimuth, STRIKE, line.epsg, line.start_e, line.start_n, 0.0,
                    [float(t) for t in responses[0].period], sites)
    survey.save(folder)
    return survey


@pytest.mark.parametrize("surveyed", [False, True], ids=["placeholders", "survey"])
@pytest.mark.parametrize("name", RUNS)
def test_exported_files_read_back_as_the_computed_responses(request, tmp_path, name, surveyed):
    folder = tmp_path / "run"
    shutil.copytree(request.getfixturevalue(name), folder)
    survey = add_survey(folder) if surveyed else None
    run = open_run(folder)
    responses = run.responses()
    written, _ = export_run(folder, tmp_path / "edi")
    sites, problems = read_edi_folder(tmp_path / "edi")
    assert not problems and len(sites) == len(written) == len(responses)
    by_name = {s.name: s for s in sites}
    angle = independent_angle = 0.0
    if surveyed:
        angle = survey.frame_rotation()
        lat, lon = np.mean([s.lat for s in survey.sites]), np.mean([s.lon for s in survey.sites])
        # An independent meridian convergence: pyproj's scale factors.
        independent_angle = geographic_angle(Line(), STRIKE, lat, lon)
        assert angle == pytest.approx(independent_angle, abs=1e-6)
        assert abs(angle - STRIKE) > 0.1
    for resp in responses:
        if surveyed:
            known = survey.sites[resp.station - 1]
            site = by_name[known.name]
            where = (known.lat, known.lon, known.elev)
            assert (site.lat, site.lon, site.elev) == pytest.approx(where, abs=1e-7)
        else:
            site = by_name[resp.name if name == "kf2d_block" else f"site_{resp.station:02d}"]
            assert site.lat == 0.0
            assert site.lon == pytest.approx((resp.x - responses[0].x) / METRES_PER_DEGREE, abs=1e-7)
        if surveyed and resp.computed["tm_rho"].min() < 1e-6 * resp.computed["te_rho"].min():
            continue   # kf2d_block's hill-flank receiver: a TM of 1e-12 ohm-m is lost in rounding
        frame = in_profile_frame(site, angle)
        order = np.argsort(resp.period)
        np.testing.assert_allclose(frame.period, resp.period[order], rtol=1e-7)
        for mode, key in ((TE, "te"), (TM, "tm")):
            rho = resp.computed[f"{key}_rho"][order]
            phase = edi_phase(run, resp.computed[f"{key}_phase"][order])
            assert np.isfinite(rho).all()
            np.testing.assert_allclose(apparent_resistivity(frame.z[mode], frame.period), rho, rtol=1e-3)
            np.testing.assert_allclose(phase_deg(frame.z[mode], mode), phase, atol=0.05)
            if not surveyed:   # variances: the observed errors where there are data, else the nominal
                r = np.fmax(resp.error[f"{key}_rho"] * math.log(10) / 2,
                            np.radians(resp.error[f"{key}_phase"]))
                expected = np.where(np.isfinite(r), r, NOMINAL_Z_ERROR)[order]
                np.testing.assert_allclose(frame.rel[mode], expected, rtol=1e-6)
        # The file holds the profile-frame tensor turned by the geographic
        # angle (built here independently), which the reader's rotation undoes.
        z_mode = {key: np.sqrt(5.0 * resp.computed[f"{key}_rho"][order] / frame.period)
                  * np.exp(1j * np.radians(edi_phase(run, resp.computed[f"{key}_phase"][order])))
                  for key in ("te", "tm")}
        file_z, _ = frame_tensor(z_mode["te"], z_mode["tm"], np.zeros(len(order)), independent_angle)
        np.testing.assert_allclose(site.z[np.argsort(site.period)], file_z, rtol=1e-3,
                                   atol=1e-4 * np.abs(file_z).max())
        z_prof, _ = rotate_z(site.z, site.z_var, angle)
        size = np.abs(z_prof[:, 0, 1])
        assert (np.abs(z_prof[:, 0, 0]) < 1e-6 * size).all() and (np.abs(z_prof[:, 1, 1]) < 1e-6 * size).all()
        if run.program == "kf2d":
            ty = (resp.computed["tip_re"] + 1j * resp.computed["tip_im"])[order]
            np.testing.assert_allclose(frame.ty, ty, atol=1e-6)
            tx = (site.tipper @ np.array([[math.cos(math.radians(angle))], [math.sin(math.radians(angle))]]))
            assert np.abs(tx).max() < 1e-6
        else:
            assert site.tipper is None


def test_print_precision_leaves_the_tolerance(kf2d_block, tmp_path):
    # The snapshot lists four significant digits (rounding at most 0.05 %)
    # and phases to 0.01 degree, pt2dmt four digits and phases to 0.001
    # degree: the export, made from the snapshot, holds pt2dmt's values to
    # 0.1 % and 0.05 degrees.
    run = open_run(kf2d_block)
    export_run(kf2d_block, tmp_path / "edi")
    final = run.final
    assert (np.diff(1.0 / final.freq) > 0).all()
    for k, resp in enumerate(run.responses()):
        frame = in_profile_frame(read_edi(tmp_path / "edi" / f"{resp.name}.edi"), 0.0)
        for mode, key in ((TE, "te"), (TM, "tm")):
            np.testing.assert_allclose(apparent_resistivity(frame.z[mode], frame.period),
                                       final.values[f"{key}_rho"][k], rtol=1e-3)
            np.testing.assert_allclose(phase_deg(frame.z[mode], mode), final.values[f"{key}_phase"][k],
                                       atol=0.05)


def contact_deck(folder):
    """1000 ohm-m left of node column 11 (y = 43 km), 10 ohm-m right of it;
    receivers on both sides."""
    dy = [20, 10, 5, 2] + [1] * 12 + [2, 5, 10, 20]
    dz = [0.1, 0.2, 0.3, 0.5, 0.5, 0.5, 1, 2, 4, 8, 16, 32]
    receivers = [6, 8, 9, 10, 11, 12, 13, 14, 16]
    lines = ["CONTACT: 1000 OHM-M LEFT, 10 OHM-M RIGHT", f"1 {len(dy) + 1} {len(dz) + 1} 2 3 1", "1000. 10.",
             "10 1 0.1", " ".join(map(str, dy)), " ".join(map(str, dz)),
             " ".join(map(str, [len(receivers)] + receivers + [1]))]
    for _ in dz:
        lines += ["1" * 10 + "2" * (len(dy) - 10)] * 4
    (folder / "in2dmt").write_text("\n".join(lines) + "\n")


def contact_sites(bin_dir, tmp_path):
    """The contact run by kf2d, exported and read back, from west to east."""
    folder = tmp_path / "contact"
    folder.mkdir()
    contact_deck(folder)
    run_program(bin_dir, "kf2d", folder)
    export_run(folder, tmp_path / "edi")
    return sorted(read_edi_folder(tmp_path / "edi")[0], key=lambda s: s.lon)


def test_real_induction_arrows_point_away_from_the_conductor(bin_dir, tmp_path):
    # EDI: Hz = Tx Hx + Ty Hy, z down.  A conductor on the +y side draws the
    # current; its field makes Hz / Hy negative in phase: the real (Wiese)
    # arrow (Re Tx, Re Ty) points to -y, away from it, most strongly on the
    # resistive side near the contact.
    sites = contact_sites(bin_dir, tmp_path)
    x = np.round(np.array([s.lon for s in sites]) * METRES_PER_DEGREE) + 38000.0   # first receiver at 38 km
    re_ty = np.array([s.tipper[:, 1].real for s in sites])                    # (site, frequency)
    near = np.abs(x - 43000.0) <= 1500.0
    assert (re_ty[near] < -0.1).all()
    assert (np.abs(re_ty[x >= 46000.0]) < np.abs(re_ty[x == 42000.0])).all()
    assert np.argmin(re_ty[:, 0]) == np.flatnonzero(x == 42000.0)[0]          # 10 Hz: peak beside the contact
    assert (np.abs(np.array([s.tipper[:, 0] for s in sites])) < 1e-6).all()   # no Tx: strike north


def responses(te_rho, tm_rho, tipper=None):
    n = len(te_rho)
    values = {c: np.full(n, np.nan) for c in COMPONENTS}
    values.update(te_rho=np.array(te_rho, float), tm_rho=np.array(tm_rho, float),
                  te_phase=np.full(n, 40.0), tm_phase=np.full(n, 50.0))
    if tipper is not None:
        values["tip_re"], values["tip_im"] = np.real(tipper), np.imag(tipper)
    nothing = {c: np.full(n, np.nan) for c in COMPONENTS}
    return SiteResponses("s", 1, 1, 0.0, np.array([0.1, 1.0, 10.0])[:n], nothing, nothing, values,
                         {c: np.zeros(n, bool) for c in COMPONENTS})


@pytest.mark.parametrize("angle", [0.0, 25.0])
def test_a_missing_mode_leaves_out_what_it_enters(angle):
    nan = np.nan
    site = site_of(responses([100.0, 100.0, nan], [10.0, nan, nan]), 1.0, angle)
    assert np.isfinite(site.z[0]).all()
    if angle == 0.0:   # unrotated, the TE element and the diagonal stay at the period without TM
        assert len(site.freq) == 2                     # the period without either mode is left out
        assert np.isfinite(site.z[1, 0, 1]) and np.isnan(site.z[1, 1, 0])
        assert site.z[1, 0, 0] == 0.0 and site.z[1, 1, 1] == 0.0
    else:              # rotated, every element takes in TM: nothing is left at that period
        assert len(site.freq) == 1
    tipped = site_of(responses([nan, nan, nan], [nan, nan, nan], [0.1 + 0.2j, nan, 0.3j]), 1.0, angle)
    assert len(tipped.freq) == 2 and tipped.freq[0] == pytest.approx(10.0)
    assert np.isnan(tipped.z).all()
    assert site_of(responses([nan], [nan]), 1.0, angle) is None


def test_file_names_are_safe_and_distinct():
    assert file_names(["ET001", "a/b c", "et001", "..", "ET001"]) == [
        "ET001.edi", "a_b_c.edi", "et001_2.edi", "site.edi", "ET001_3.edi"]


def test_a_prepared_survey_goes_round_the_circle(bin_dir, tmp_path):
    # EDI files -> prepare -> both programs -> export -> prepare again: the
    # second preparation's data are the first runs' computed responses, at
    # the same sites, profile and strike.
    sites = make_sites(Line(), np.logspace(-2, 2, 9), ([100.0, 10.0, 1000.0], [1000.0, 4000.0]))
    prepare(tmp_path, sites, periods=5, maxit=0)
    for program in ("vqn2di", "kf2d"):
        run_program(bin_dir, program, tmp_path / "out" / program)
        export_run(tmp_path / "out" / program, tmp_path / f"{program}_edi")
        exported, problems = read_edi_folder(tmp_path / f"{program}_edi")
        assert not problems
        assert sorted(s.name for s in exported) == sorted(s.name for s in sites)
        original = {s.name: s for s in sites}
        for s in exported:
            assert (s.lat, s.lon) == pytest.approx((original[s.name].lat, original[s.name].lon), abs=1e-7)
        again = prepare(tmp_path, exported, out=f"{program}_again", periods=5)
        first = Survey.load(tmp_path / "out" / program)
        second = Survey.load(tmp_path / f"{program}_again" / program)
        assert second.azimuth == pytest.approx(first.azimuth, abs=1e-4)   # positions to 3 mm
        assert second.strike == pytest.approx(first.strike, abs=1e-4)   # positions to 3 mm
        assert second.rotation == pytest.approx(first.rotation, abs=1e-4)   # positions to 3 mm
        np.testing.assert_allclose(second.periods, first.periods, rtol=1e-6)
        run = open_run(tmp_path / "out" / program)
        for mode in ("te", "tm"):
            data = read_vqn2di_data(tmp_path / f"{program}_again" / "vqn2di" / f"{mode}.dat")
            got = np.array([row[:3] for rows in data.values() for row in rows])
            want = np.array([(t, r, p) for resp in run.responses() for t, r, p in
                             zip(resp.period, resp.computed[f"{mode}_rho"],
                                 edi_phase(run, resp.computed[f"{mode}_phase"]))])
            np.testing.assert_allclose(got[:, 0], want[:, 0], rtol=1e-4)
            np.testing.assert_allclose(got[:, 1], want[:, 1], rtol=1e-3)
            np.testing.assert_allclose(-got[:, 2], want[:, 2], atol=0.05)     # vqn2di: exp(-iwt)
        assert again.lines


def test_command_line_writes_and_refuses(vqn2di_block, tmp_path, capsys):
    out = tmp_path / "edi"
    assert main(["export", str(vqn2di_block), str(out)]) == 0
    printed = capsys.readouterr().out
    assert "7 EDI files in" in printed and "site_01.edi" in printed and "placeholders" in printed
    text = (out / "site_01.edi").read_text()
    assert "Computed responses of the vqn2di run" in text and "iteration 0, rms" in text
    assert main(["export", str(vqn2di_block), str(out)]) == 1
    assert "exists and is not empty (--force replaces it)" in capsys.readouterr().err
    assert main(["export", str(vqn2di_block), str(out), "--force", "--iteration", "0"]) == 0
    capsys.readouterr()
    assert main(["export", str(vqn2di_block), str(tmp_path / "x"), "--iteration", "3"]) == 1
    assert "no iteration file for iteration 3" in capsys.readouterr().err
    assert not (tmp_path / "x").exists()
    assert main(["export", str(tmp_path), str(tmp_path / "y")]) == 1
    assert "not a run folder" in capsys.readouterr().err
