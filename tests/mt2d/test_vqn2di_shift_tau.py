"""vqn2di's --static-shift invert and --tau auto through mt2d: prepare
writes the options for the folder and the command shows them, a campaign
task runs vqn2di with them, and the run's static_shifts.txt reaches the
plot (a bar per site and mode, as long as the log10 factor) and the
exported EDI files' >INFO; the run's notes give the final tau."""
import numpy as np

from mt2d.campaign.task import command
from mt2d.export.command import export_run
from mt2d.plots.command import make_pictures
from mt2d.plots.inverted_shifts import inverted_shifts_figure
from mt2d.vqn2di.run_options import OPTIONS_FILE, read_options
from mt2d.vqn2di.shifts import read_shifts
from mt2d.runs import open_run

import subprocess

from prepared import prepare
from synthetic import Line, make_sites

PERIODS = np.logspace(-2, 2, 9)
LAYERED = ([100.0, 10.0, 1000.0], [1000.0, 4000.0])


def test_prepared_run_plot_and_export(bin_dir, tmp_path, monkeypatch):
    monkeypatch.setenv("MT2D_BIN", str(bin_dir))
    sites = make_sites(Line(), PERIODS, LAYERED, noise=0.02, seed=5)
    outcome = prepare(tmp_path, sites, periods=6, maxit=3, static_shift="invert", shift_penalty=20.0,
                      tau=50.0, tau_auto=True, start_rho=30.0)
    folder = tmp_path / "out" / "vqn2di"
    words = read_options(folder)
    assert words == ["--static-shift", "invert", "--shift-penalty", "20", "--tau", "auto"]
    assert not (tmp_path / "out" / "kf2d" / OPTIONS_FILE).exists()
    summary = "\n".join(outcome.lines)
    assert "--static-shift invert --shift-penalty 20 --tau auto" in summary
    assert "lowered during the run" in summary

    done = subprocess.run(command("vqn2di", extra=words), cwd=folder, capture_output=True, text=True)
    assert done.returncode == 0, done.stdout[-2000:] + done.stderr
    assert "tau auto: final tau" in done.stdout + done.stderr

    shifts = read_shifts(folder)
    assert shifts is not None and shifts.penalty == 20.0
    assert len(shifts.shifts) == 2 * len(sites)          # TM and TE of every site
    assert {s.mode for s in shifts.shifts} == {"TE", "TM"}
    assert all(s.data == 6 for s in shifts.shifts)
    for s in shifts.shifts:
        assert np.isclose(s.factor, 10 ** s.log10, rtol=1e-3)

    run = open_run(folder)
    assert any(note.startswith("--tau auto: final tau") for note in run.notes), run.notes
    assert shifts.iteration == max(run.iterations)

    # The bars: one per site and mode, as high as the log10 factor.
    fig = inverted_shifts_figure(shifts, "test")
    for mode in ("te", "tm"):
        bars = [p for p in fig.axes[0].patches if p.get_gid() == f"shift-{mode}"]
        expected = [s.log10 for s in sorted(shifts.shifts, key=lambda s: s.column) if s.mode == mode.upper()]
        assert np.allclose([b.get_height() for b in bars], expected, atol=1e-6)
    written = make_pictures(folder, tmp_path / "plots", formats=("png",))
    assert any(p.name == "static_shifts.png" for p in written)

    paths, _ = export_run(folder, tmp_path / "edi_out")
    text = paths[0].read_text()
    first = next(s for s in shifts.shifts if s.site == paths[0].stem and s.mode == "TE")
    assert f"Static-shift factors inverted by vqn2di" in text
    assert f"TE {first.factor:.4f}" in text
