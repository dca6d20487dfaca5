"""What the commands say as they go: one line per stage on the error
stream and a bar over loops, redrawn in place on a terminal and written as
whole lines (at most one per tenth of the loop) elsewhere; the standard
output keeps only the results."""
import io
import re

import pytest

from conftest import REPO
from mt2d.progress import Console, Progress, bar_text, elapsed_text
from test_cli import run_mt2d


class Terminal(io.StringIO):
    def isatty(self):
        return True


def ticking(step: float = 1.5):
    now = [0.0]

    def clock():
        now[0] += step
        return now[0]
    return clock


def assert_progress(stderr: str, command: str, **loops: int) -> None:
    """Stage lines of `mt2d COMMAND`, in order of time, no carriage returns
    (not a terminal), and each loop's bar ending at its count."""
    assert "\r" not in stderr
    lines = [line for line in stderr.splitlines() if line.startswith(f"mt2d {command}: ")]
    assert lines, stderr
    times = [float(m.group(1)) for line in lines for m in [re.search(r"\[(\d+\.\d) s\]$", line)] if m]
    assert times == sorted(times)
    for what, count in loops.items():
        assert any(f"{what} [{'#' * 30}] {count}/{count} done" in line for line in lines), stderr


@pytest.mark.parametrize("total, lines", [(4, 5), (10, 11), (25, 10), (200, 11), (0, 1)])
def test_a_loop_off_a_terminal_writes_at_most_a_line_per_tenth(total, lines):
    out = io.StringIO()
    progress = Progress("mt2d test", out, clock=ticking())
    seen = list(progress.each(range(total), "sites", name=lambda k: f"site {k}"))
    assert seen == list(range(total))
    written = out.getvalue().splitlines()
    assert len(written) == lines and "\r" not in out.getvalue()
    assert written[-1].startswith(f"mt2d test: sites {bar_text(total, total)} {total}/{total} done")
    if total:
        assert written[0].startswith(f"mt2d test: sites {bar_text(0, total)} 0/{total} site 0 ...")


def test_on_a_terminal_the_bar_is_redrawn_in_place_under_the_stages():
    out = Terminal()
    progress = Progress("mt2d test", out, clock=ticking())
    progress.stage("reading")
    for k in progress.each(range(3), "pictures"):
        if k == 1:
            progress.stage("a note while drawing")
    progress.stage("done")
    text = out.getvalue()
    assert text.count("\n") == 4                      # three stages and the bar's end
    assert text.count("\r\033[K") >= 4                # each redraw clears the line first
    # the note goes above the bar, which is drawn again under it
    note = text.index("a note while drawing")
    assert text[note:].split("\n", 1)[1].startswith("mt2d test: pictures")
    assert text.endswith("mt2d test: done [10.5 s]\n")


@pytest.mark.parametrize("seconds, text", [(0.04, "0.0 s"), (59.94, "59.9 s"), (61.0, "1:01"),
                                           (3725.0, "1:02:05")])
def test_elapsed_times_read_as_clock_times(seconds, text):
    assert elapsed_text(seconds) == text


def test_a_console_off_a_terminal_writes_lines_only():
    out = io.StringIO()
    console = Console(out)
    console.draw("[##..] 1/2")
    console.say("note")
    console.end_bar()
    assert out.getvalue() == "[##..] 1/2\nnote\n"


def test_prepare_says_each_stage(tmp_path):
    out = tmp_path / "prepared"
    r = run_mt2d("prepare", str(REPO / "examples" / "survey" / "edi"), str(out), "--periods", "6", "--maxit", "0")
    assert r.returncode == 0, r.stderr
    assert_progress(r.stderr, "prepare")
    for stage in ("reading the EDI files", "strike and dimensionality", "the mesh and kf2d's media", "writing"):
        assert stage in r.stderr
    assert "reading the EDI files" not in r.stdout       # the summary alone on the standard output
