"""Shared fixtures of the mt2d tests: where the executables and the real EDI
files are, and scratch directories."""
import os
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]


def _real_edi() -> Path:
    """MT2D_REAL_EDI, else shared/data/edi beside the checkout or beside one
    of its parent folders (worktrees sit deeper than the main checkout)."""
    if os.environ.get("MT2D_REAL_EDI"):
        return Path(os.environ["MT2D_REAL_EDI"])
    for folder in REPO.parents:
        if (folder / "shared" / "data" / "edi").is_dir():
            return folder / "shared" / "data" / "edi"
    return REPO.parent / "shared" / "data" / "edi"


REAL_EDI = _real_edi()


def _bin_dir() -> Path:
    if os.environ.get("MT2D_BIN"):
        return Path(os.environ["MT2D_BIN"])
    return REPO / "build" / "bin"


@pytest.fixture(scope="session")
def bin_dir() -> Path:
    """The build's bin folder (MT2D_BIN, else build/bin); skips when kf2d is not built."""
    b = _bin_dir()
    if not (b / "kf2d").exists() or not (b / "vqn2di").exists():
        pytest.skip(f"kf2d and vqn2di not built in {b}")
    return b


@pytest.fixture(scope="session")
def real_edi() -> Path:
    """The real EDI surveys at ../shared/data/edi; skips (saying so) when absent."""
    if not REAL_EDI.is_dir():
        pytest.skip(f"real EDI data not found at {REAL_EDI}")
    return REAL_EDI


def pytest_configure(config):
    config.addinivalue_line(
        "markers", "slow: runs the survey example's two inversions (a few minutes); "
                   "-m 'not slow' leaves it out")


def pytest_sessionfinish(session, exitstatus):
    """A file whose every test a marker leaves out (-m 'not slow') passes:
    CTest runs each file on its own."""
    if exitstatus == pytest.ExitCode.NO_TESTS_COLLECTED:
        session.exitstatus = pytest.ExitCode.OK
