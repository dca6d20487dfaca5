"""Damaged files of a finished run (cut short, a line of garbage) are refused
with a message naming the file and line, unless kf2d or vqn2di would read
them too; never another error."""
import shutil

import pytest

from block_runs import kf2d_block, vqn2di_block  # noqa: F401
from mt2d.errors import FileProblem, Mt2dError
from mt2d.runs import open_run

FILES = {
    "vqn2di_block": ["vqn2di_params", "block.mod", "tm.dat", "te.dat", "block_000.rit", "zhb_ITER_rms.log"],
    "kf2d_block": ["in2dmt", "i2mtpr", "datinmt", "KFITER000.RIT", "pt2dmt", "in2dbn", "zhb_ITER_rms.log"],
}
DAMAGES = ["cut to one line", "cut to a third", "cut to half", "last line lost", "garbage line"]


def _damage(path, how):
    lines = path.read_text().splitlines()
    n = len(lines)
    keep = {"cut to one line": 1, "cut to a third": n // 3, "cut to half": n // 2, "last line lost": n - 1}
    if how in keep:
        lines = lines[:keep[how]]
    else:
        lines[n // 2] = "@@ 12x (1.5 , / ***"
    path.write_text("\n".join(lines) + "\n")


def _read_everything(folder):
    run = open_run(folder)
    run.section()
    run.responses()
    run.history()


def _readable(name, how):
    """Damages that leave a file the program itself would accept: a log cut
    short (a killed run keeps what it wrote) and characters outside the code
    alphabet in a deck (kf2d reads them as air)."""
    return (name == "zhb_ITER_rms.log" and how != "garbage line") or (name == "in2dbn" and how == "garbage line")


@pytest.mark.parametrize("how", DAMAGES)
@pytest.mark.parametrize("run, name", [(r, f) for r, files in FILES.items() for f in files])
def test_damaged_file_is_read_or_refused_by_name(request, tmp_path, run, name, how):
    folder = tmp_path / "run"
    shutil.copytree(request.getfixturevalue(run), folder)
    _damage(folder / name, how)
    if _readable(name, how):
        _read_everything(folder)
        return
    with pytest.raises(Mt2dError) as info:
        _read_everything(folder)
    if isinstance(info.value, FileProblem):
        assert info.value.path.endswith(name) and info.value.line is not None
    else:
        assert str(folder) in str(info.value)
