"""One numbering for both programs: update N is the N-th model after the
start (0 = the start), and the titles name the file it comes from."""
import pytest

from block_runs import kf2d_block, kf2d_rejecting, vqn2di_block  # noqa: F401
from mt2d.plots.misfit import misfit_figure
from mt2d.runs import open_run
from prepared import prepare
from test_refusals_keep_inputs import LAYERED, PERIODS
from synthetic import Line, make_sites


@pytest.mark.parametrize("run, file_name", [("kf2d_block", "KFITER{n:03d}.RIT"),
                                            ("kf2d_rejecting", "KFITER{n:03d}.RIT"),
                                            ("vqn2di_block", "block_{n:03d}.rit")])
def test_titles_name_the_update_and_its_file(request, run, file_name):
    run = open_run(request.getfixturevalue(run))
    for n in run.iterations:
        title = run.section(n).title
        assert title.startswith(f"{run.program} update {n}") and f"({file_name.format(n=n)})" in title, title
        assert (run.folder / file_name.format(n=n)).is_file()
    h = run.history()
    x = misfit_figure(h, "t").axes[0].get_lines()[0].get_xdata()     # the accepted models
    assert list(x) == run.iterations                                  # on the axis by their file's number


def test_summary_counts_updates(tmp_path):
    lines = prepare(tmp_path, make_sites(Line(), PERIODS, LAYERED), maxit=30).lines
    assert ("Inversion: at most 30 updates after the start model (vqn2di maxit 30, files <model>_000 .. "
            "_030.rit; kf2d MAXIT 31, files KFITER000 .. KFITER030.RIT)") in "\n".join(lines)
