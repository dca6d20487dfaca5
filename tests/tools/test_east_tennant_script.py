"""examples/survey/east_tennant.sh without the East Tennant files: it says
how to point to them (EAST_TENNANT=DIR) and ends with status 1, whether it
looked beside the checkout or was given a folder that is not there."""
import os
import shutil
import subprocess
import tempfile
from pathlib import Path

import pytest

SCRIPT = Path(__file__).resolve().parents[2] / "examples" / "survey" / "east_tennant.sh"


@pytest.mark.parametrize("given, says", [
    (None, "point to their folder with EAST_TENNANT=DIR"),
    ("nowhere", "EAST_TENNANT={given}: no such folder"),
])
def test_without_the_files_it_says_how_to_point_to_them(given, says):
    with tempfile.TemporaryDirectory() as scratch:
        tmp_path = Path(scratch)
        if any((folder / "shared" / "data" / "edi" / "east-tennant").is_dir() for folder in tmp_path.parents):
            pytest.skip(f"the East Tennant files lie beside a folder above {tmp_path}")
        run_without_the_files(tmp_path, given, says)


def run_without_the_files(tmp_path: Path, given, says):
    clone = tmp_path / "clone"                    # no shared/ beside it or above it
    (clone / "examples" / "survey").mkdir(parents=True)
    shutil.copy(SCRIPT, clone / "examples" / "survey")
    env = {k: v for k, v in os.environ.items() if k != "EAST_TENNANT"}
    if given is not None:
        env["EAST_TENNANT"] = str(tmp_path / given)
    done = subprocess.run(["bash", str(clone / "examples" / "survey" / "east_tennant.sh"), str(tmp_path)],
                          env=env, capture_output=True, text=True, timeout=30)
    assert done.returncode == 1
    assert says.format(given=tmp_path / str(given)) in done.stderr
    assert "make example-east-tennant EAST_TENNANT=" in done.stderr or given is not None
    assert list(tmp_path.iterdir()) == [clone]      # nothing made
