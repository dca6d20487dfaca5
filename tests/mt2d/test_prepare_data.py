"""Prepared folders of synthetic surveys (sites on a line of known azimuth,
impedances of known layered earths, rotated into the file frame by a known
angle, known noise): both programs' files hold the analytic apparent
resistivities and phases, in each program's conventions, to the noise."""
import json
import math

import numpy as np
import pytest

import layered1d
from prepared import prepare, read_datinmt, read_vqn2di_data
from synthetic import Line, make_sites
from mt2d.errors import Mt2dError
from mt2d.vqn2di.tipper import TIPPER_FILE, read_tipper

PERIODS = np.logspace(-2, 3, 16)
LAYERED = ([100.0, 10.0, 1000.0], [1000.0, 4000.0])
UNIFORM = ([30.0], [])
TY = 0.1 + 0.05j


def check_program_files(out, te_layers, tm_layers, tol_rho, tol_phase_deg, floor=0.05):
    """Both programs' data equal the analytic responses within the tolerances."""
    vq = {m: read_vqn2di_data(out / "vqn2di" / f"{m}.dat") for m in ("te", "tm")}
    kf = read_datinmt(out / "kf2d" / "datinmt")
    for mode, layers in (("te", te_layers), ("tm", tm_layers)):
        for s, rows in vq[mode].items():
            t = np.array([r[0] for r in rows])
            ra, ph = layered1d.rho_phase(*layers, t)
            np.testing.assert_allclose([r[1] for r in rows], ra, rtol=tol_rho)
            np.testing.assert_allclose([-r[2] for r in rows], ph, atol=tol_phase_deg)  # exp(-iwt)
            assert min(r[3] for r in rows) >= 2 * floor * (1 - 1e-6)               # rho: 2 x Z floor
            assert min(r[4] for r in rows) >= floor * (1 - 1e-6)                   # phase: Z floor, rad
    for name, freqs in kf:
        t = np.array([f["per"] for f in freqs])
        for key, layers, shift in (("xy", te_layers, 0.0), ("yx", tm_layers, -180.0)):
            ra, ph = layered1d.rho_phase(*layers, t)
            np.testing.assert_allclose([f["r" + key] for f in freqs], ra, rtol=tol_rho)
            np.testing.assert_allclose([f["p" + key] for f in freqs], ph + shift, atol=tol_phase_deg)
            assert min(f["sr" + key] for f in freqs) >= 2 * floor / math.log(10) * (1 - 1e-6)
            assert min(f["sp" + key] for f in freqs) >= math.degrees(floor) * (1 - 1e-6)
    return vq, kf


def test_layered_earth_without_noise(tmp_path):
    line = Line()
    sites = make_sites(line, PERIODS, LAYERED, ty=TY)
    outcome = prepare(tmp_path, sites, periods=8)
    out = tmp_path / "out"
    _, kf = check_program_files(out, LAYERED, LAYERED, 1e-6, 1e-4)
    for name, freqs in kf:
        np.testing.assert_allclose([f["kzy"] for f in freqs], TY, atol=1e-6)
        assert min(f["skzy"] for f in freqs) == pytest.approx(0.02)     # tipper floor
    # Profile and survey.json: azimuth, distances to a metre, columns.
    for program in ("vqn2di", "kf2d"):
        survey = json.loads((out / program / "survey.json").read_text())
        assert survey["program"] == program and survey["epsg"] == line.epsg
        assert survey["azimuth"] == pytest.approx(120.0, abs=1e-6)
        assert survey["strike"] == pytest.approx(30.0, abs=1e-6)
        assert [s["name"] for s in survey["sites"]] == [s.name for s in sites]
        np.testing.assert_allclose([s["distance"] for s in survey["sites"]], line.distances, atol=1.0)
        assert [s["station"] for s in survey["sites"]] == list(range(1, 7))
        assert survey["origin_easting"] == pytest.approx(line.start_e, abs=1.0)
        assert len(survey["periods"]) == 8
    summary = (out / "summary.txt").read_text()
    assert "Sites: 6 kept, 0 dropped" in summary and "azimuth 120.0 deg" in summary
    assert "TE     kept 48 (48 exact, 0 interpolated), missing 0" in summary
    assert outcome.lines == summary.splitlines()


@pytest.mark.parametrize("strike, given", [(None, None), (75.0, 75.0), (165.0, 165.0)])
def test_rotation_to_the_strike_separates_te_and_tm(tmp_path, strike, given):
    # TE and TM from different earths, turned into the file frame by the
    # strike's geographic angle: prepare turns them back.
    sites = make_sites(Line(), PERIODS, LAYERED, UNIFORM, ty=TY, strike_grid=strike)
    prepare(tmp_path, sites, periods=6, strike=given)
    check_program_files(tmp_path / "out", LAYERED, UNIFORM, 1e-6, 1e-4)


@pytest.mark.parametrize("line_azimuth, data_strike, options, sign", [
    (60.0, 330.0, {}, 1.0),                    # fitted azimuth below 90: x' = azimuth - 90 + 360
    (60.0, 150.0, {}, -1.0),                   # the data's y' runs against the profile
    (120.0, 210.0, {"azimuth": 300.0}, 1.0),   # the profile given the other way round
    (120.0, 30.0, {"strike": 210.0}, 1.0),     # a given strike whose y' runs against the profile
])
def test_tipper_sign_follows_the_profile_direction(tmp_path, line_azimuth, data_strike, options, sign):
    # kf2d's +y is the direction of increasing distance: its Ty' is the
    # tipper along the profile whichever way the strike was given.
    sites = make_sites(Line(azimuth=line_azimuth), PERIODS, LAYERED, ty=TY, strike_grid=data_strike)
    prepare(tmp_path, sites, periods=6, **options)
    survey = json.loads((tmp_path / "out" / "kf2d" / "survey.json").read_text())
    assert math.cos(math.radians(survey["strike"] + 90.0 - survey["azimuth"])) > 0.99
    for _, freqs in read_datinmt(tmp_path / "out" / "kf2d" / "datinmt"):
        np.testing.assert_allclose([f["kzy"] for f in freqs], sign * TY, atol=1e-6)


def test_noise_is_recovered_at_its_level(tmp_path):
    noise = 0.03   # relative sigma of every real and imaginary part
    sites = make_sites(Line(), PERIODS, LAYERED, noise=noise, seed=7)
    prepare(tmp_path, sites, periods=16, floor=1.0)
    vq = {m: read_vqn2di_data(tmp_path / "out" / "vqn2di" / f"{m}.dat") for m in ("te", "tm")}
    z_rho, z_phase = [], []
    for mode in ("te", "tm"):
        for rows in vq[mode].values():
            t = np.array([r[0] for r in rows])
            ra, ph = layered1d.rho_phase(*LAYERED, t)
            # The stated errors are the noise (relative to the noisy |Z|):
            # relative rho 2 sigma, phase sigma radians.
            np.testing.assert_allclose([r[3] for r in rows], 2 * noise, rtol=0.15)
            z_rho += list(np.log(np.array([r[1] for r in rows]) / ra) / (2 * noise))
            z_phase += list(np.radians(-np.array([r[2] for r in rows]) - ph) / noise)
    for z in (np.array(z_rho), np.array(z_phase)):
        assert abs(z.mean()) < 0.3 and 0.8 < z.std() < 1.2, (z.mean(), z.std())


def third_site_latlon():
    _, _, lat, lon = Line().positions()
    return (float(lat[2]), float(lon[2]))


@pytest.mark.parametrize("options, distances, order", [
    ({"azimuth": 300.0}, [0.0, 3000.0, 6000.0, 9000.0, 12000.0, 15000.0], [6, 5, 4, 3, 2, 1]),
    ({"origin": third_site_latlon()}, [-6000.0, -3000.0, 0.0, 3000.0, 6000.0, 9000.0], [1, 2, 3, 4, 5, 6]),
    ({"origin": (Line().start_e + 1500.0 * math.sin(math.radians(120)),
                 Line().start_n + 1500.0 * math.cos(math.radians(120))), "azimuth": 120.0},
     [-1500.0, 1500.0, 4500.0, 7500.0, 10500.0, 13500.0], [1, 2, 3, 4, 5, 6]),
])
def test_given_azimuth_and_origin(tmp_path, options, distances, order):
    prepare(tmp_path, make_sites(Line(), PERIODS, LAYERED), periods=4, **options)
    survey = json.loads((tmp_path / "out" / "vqn2di" / "survey.json").read_text())
    assert [s["name"] for s in survey["sites"]] == [f"SY{i:02d}" for i in order]
    np.testing.assert_allclose([s["distance"] for s in survey["sites"]], distances, atol=1.0)
    # Stations and model columns go along the profile.
    assert [s["station"] for s in survey["sites"]] == list(range(1, 7))
    assert np.all(np.diff([s["column"] for s in survey["sites"]]) > 0)


def test_reader_notes_are_summarised_once_per_kind(tmp_path):
    sites = make_sites(Line(), PERIODS, LAYERED)
    for i, s in enumerate(sites):
        s.notes = ["sign convention not stated: exp(+iwt) assumed",
                   f"tipper missing (TX or TY) at {i + 1} of 16 frequencies"]
    sites[0].applied = ["ZROT -20 degrees turned back to north/east"]
    sites[2].notes.append("ZROT 347.5 degrees at every frequency: stored, not applied")
    lines = prepare(tmp_path, sites, periods=4).lines
    notes = [l for l in lines if l.startswith(("  reader", "  note", "  frame"))]
    assert notes == [
        "  frame (SY01): ZROT -20 degrees turned back to north/east",
        "  reader (all 6 sites): sign convention not stated: exp(+iwt) assumed",
        "  reader (all 6 sites): tipper missing (TX or TY) at 1..6 of 16 frequencies",
        "  reader (SY03): ZROT 347.5 degrees at every frequency: stored, not applied",
    ]
    start = lines.index(notes[2]) + 1
    assert lines[start] == "      " + "; ".join(f"{i}: SY0{i}" for i in range(1, 7))   # each site's own number


@pytest.mark.parametrize("tipper", [True, False])
def test_vqn2di_tipper_file_holds_kf2ds_tipper(tmp_path, tipper):
    # Site 2's files hold no tipper; site 4 has no impedance at one period
    # but its tipper: vqn2di's tipper file carries the numbers and errors of
    # kf2d's KZY at te.dat's sites and periods, the missing mark elsewhere.
    sites = make_sites(Line(), PERIODS, LAYERED, ty=TY)
    sites[1].tipper = sites[1].tipper_var = None
    sites[3].z[5] = np.nan
    outcome = prepare(tmp_path, sites, periods=8, tipper=tipper, period_list=[float(t) for t in PERIODS[::2]])
    out = tmp_path / "out"
    command = f"cd {(out / 'vqn2di').resolve()} && vqn2di --sensitivity --solver auto" + (" --tipper tipper.dat" if tipper else "")
    assert f"  vqn2di: {command}" in outcome.lines
    assert f"Run: {command}\n" in (out / "vqn2di" / "README.txt").read_text()
    if not tipper:
        assert not (out / "vqn2di" / TIPPER_FILE).exists()
        return
    assert "tipper inverted by both programs" in (out / "summary.txt").read_text()
    te = read_vqn2di_data(out / "vqn2di" / "te.dat")
    kf = read_datinmt(out / "kf2d" / "datinmt")
    survey = json.loads((out / "vqn2di" / "survey.json").read_text())
    ty = read_tipper(out / "vqn2di" / TIPPER_FILE)
    assert [s.column for s in ty] == [s["column"] for s in survey["sites"]]
    for s, (site, (_, freqs)) in enumerate(zip(ty, kf), 1):
        kzy = {round(f["per"], 6): (f["kzy"], f["skzy"]) for f in freqs}
        listed = [round(r[0], 6) for r in te[s]]
        if s == 4:
            assert len(site.period) == len(listed) + 1        # the period without TE, with a tipper
        else:
            assert [round(t, 6) for t in site.period] == listed
        for t, value, e_re, e_im in zip(site.period, site.value, site.e_re, site.e_im):
            k, sk = kzy[round(t, 6)]
            assert e_re == e_im and e_re > 0
            if s == 2:
                assert np.isnan(value) and e_re == pytest.approx(0.02)
            else:
                assert value == pytest.approx(k, abs=1e-7) and value == pytest.approx(TY, abs=1e-6)
                assert e_re == pytest.approx(sk)


@pytest.mark.parametrize("cap, kept", [(None, False), (2.0e6, True)])
def test_tipper_data_with_an_absurd_error_are_left_out_and_counted(tmp_path, cap, kept):
    # Site 3's tipper at one period has an error of about 7e5 (a variance
    # of 1e12, as one real file holds): above the cap (0.2 unless given)
    # it is left out, counted for its site, and no tipper written holds it.
    sites = make_sites(Line(), PERIODS, LAYERED, ty=TY)
    sites[2].tipper_var = np.array(sites[2].tipper_var, float)
    sites[2].tipper_var[4] = 1.0e12
    options = {} if cap is None else {"max_tipper_error": cap}
    outcome = prepare(tmp_path, sites, periods=16, tipper=True, **options)
    summary = "\n".join(outcome.lines)
    tip = read_tipper(tmp_path / "out" / "vqn2di" / TIPPER_FILE)
    largest = max(float(np.max(site.e_re[np.isfinite(site.value)])) for site in tip)
    if kept:
        assert largest > 1e5 and "left out for an error above" not in summary
    else:
        assert largest < 1.0
        site = sites[2].name
        assert f"tipper data of the files within the periods used left out for an error above 0.2: {site} 1" \
            in summary


def test_a_tipper_cap_below_the_floor_is_refused(tmp_path):
    sites = make_sites(Line(), PERIODS, LAYERED, ty=TY)
    with pytest.raises(Mt2dError, match="--max-tipper-error 0.01: must lie above the tipper error floor"):
        prepare(tmp_path, sites, periods=8, max_tipper_error=0.01)


def test_vqn2di_folder_names_its_sites_by_column(tmp_path):
    # vqn2di names a site by its model column only; site_names.txt gives the
    # names survey.json holds, for vqn2di's error stream.
    sites = make_sites(Line(), PERIODS, LAYERED, ty=TY)
    prepare(tmp_path, sites, periods=4)
    folder = tmp_path / "out" / "vqn2di"
    survey = json.loads((folder / "survey.json").read_text())
    lines = (folder / "site_names.txt").read_text().splitlines()
    assert lines == [f"{s['column']} {s['name']}" for s in survey["sites"]]
    assert not (tmp_path / "out" / "kf2d" / "site_names.txt").exists()
