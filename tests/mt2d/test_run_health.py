"""How a run ended, in words: media at a bound and stalls, from the rms log
and the final media, and where the user sees them (mt2d plot's output and
section, mt2d compare's sections)."""
import numpy as np
import pytest

from block_runs import kf2d_block, kf2d_rejecting, vqn2di_block  # noqa: F401
from mt2d.cli import main
from mt2d.runs import open_run
from mt2d.runs.common import History
from mt2d.runs.health import bound_warning, media_at_bounds, run_health, stall_warnings


def history(rms, accepted, target=1.0):
    n = len(rms)
    return History("kf2d", np.arange(1, n + 1), np.array(rms, float), np.array(accepted, bool), np.ones(n),
                   target_rms=target)


@pytest.mark.parametrize("rms, accepted, target, words", [
    ([9, 6, 4, 3, 2.5], [1, 1, 1, 1, 1], 1.0, []),                                # still falling
    ([9, 6, 4, 4.1, 4.2], [1, 1, 1, 0, 0], 1.0, ["last 2 trials were rejected"]),
    ([9, 6, 4, 4.1], [1, 1, 1, 0], 1.0, []),                                      # one rejection: no stall
    ([9, 5, 4.99, 4.98, 4.97], [1, 1, 1, 1, 1], 1.0, ["no longer falls (5 to 4.97"]),
    ([9, 5, 4.99, 4.98, 4.97], [1, 1, 1, 1, 1], 5.0, []),                         # at its target
    ([5, 5.1, 5.1, 5.1, 5.1, 5.1], [1, 0, 0, 0, 0, 0], 1.0, ["last 5 trials were rejected (5 of 6"]),
])
def test_stalls_are_told_in_words(rms, accepted, target, words):
    said = stall_warnings(history(rms, accepted, target))
    assert len(said) == len(words)
    for text, word in zip(said, words):
        assert word in text


def test_media_at_a_bound():
    rho = np.array([0.1, 0.1003, 5.0, 1.0e4, 9.5e3, 0.1])
    free = np.array([True, True, True, True, True, False])
    assert media_at_bounds(rho, free, 0.1, 1.0e4) == ([0, 1], [3])     # the fixed medium 6 is no parameter
    text = bound_warning(rho, free, 0.1, 1.0e4)
    assert text.startswith("3 of 5 media end at a bound") and "2 at 0.1 ohm-m (media 1, 2)" in text
    assert bound_warning(rho, np.zeros(6, bool), 0.1, 1.0e4) is None


def test_plot_and_compare_say_how_a_stalled_run_ended(kf2d_rejecting, vqn2di_block, tmp_path, capsys):
    health = run_health(open_run(kf2d_rejecting))
    assert any("trials were rejected" in w for w in health.warnings)
    assert main(["plot", str(kf2d_rejecting), "--out", str(tmp_path / "plots")]) == 0
    out = capsys.readouterr().out
    assert "trials were rejected" in out and out.count("warning: ") == len(health.warnings)
    svg = max((tmp_path / "plots").glob("model_[0-9]*.svg")).read_text()
    assert "trials were rejected" in svg and "run-warning" in svg
    assert main(["compare", str(kf2d_rejecting), str(vqn2di_block), "--out", str(tmp_path / "cmp")]) == 0
    assert "trials were rejected" in capsys.readouterr().out
    assert "trials were rejected" in (tmp_path / "cmp" / "sections.svg").read_text()
