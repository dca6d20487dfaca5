"""The front end: no command prints the help; commands are listed."""
import subprocess
import sys

from conftest import REPO


def run_mt2d(*args):
    return subprocess.run([sys.executable, "-m", "mt2d", *args], cwd=REPO,
                          capture_output=True, text=True)


def test_without_a_command_prints_help_and_fails():
    r = run_mt2d()
    assert r.returncode == 2
    assert "usage: mt2d" in r.stdout
