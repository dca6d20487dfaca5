"""mt2d as a library: `mt2d --version`, and `pip install .` into a virtual
environment with the system's site packages (offline, no build isolation)
gives an importable package and the `mt2d` command."""
import os
import shutil
import subprocess
import sys

import pytest

import mt2d
from conftest import REPO
from mt2d.cli import main


def test_version_is_the_packages(capsys):
    with pytest.raises(SystemExit) as ended:
        main(["--version"])
    assert ended.value.code == 0
    assert capsys.readouterr().out.strip() == f"mt2d {mt2d.__version__}"


def test_pip_installs_the_package_into_a_virtual_environment(tmp_path):
    try:
        import ensurepip  # noqa: F401
        import venv  # noqa: F401
    except ImportError:
        pytest.skip("venv or pip is not available (python3-venv)")
    source = tmp_path / "source"
    source.mkdir()
    for name in ("pyproject.toml", "README.md"):
        shutil.copy(REPO / name, source / name)
    shutil.copytree(REPO / "mt2d", source / "mt2d", ignore=shutil.ignore_patterns("__pycache__"))
    env_dir = tmp_path / "venv"
    # The virtual environment sees its own copy only: CTest puts the source
    # tree on PYTHONPATH for the other tests.
    clean = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    made = subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(env_dir)],
                          capture_output=True, text=True, timeout=300, env=clean)
    if made.returncode != 0:
        pytest.skip(f"no virtual environment here: {made.stderr.strip()[-200:]}")
    pip = subprocess.run([str(env_dir / "bin" / "python"), "-m", "pip", "install", "--no-index",
                          "--no-build-isolation", "--no-deps", "-q", str(source)],
                         capture_output=True, text=True, timeout=600, cwd=tmp_path, env=clean)
    assert pip.returncode == 0, pip.stdout + pip.stderr
    version = subprocess.run([str(env_dir / "bin" / "mt2d"), "--version"], capture_output=True, text=True,
                             timeout=120, cwd=tmp_path, env=clean)
    assert version.stdout.strip() == f"mt2d {mt2d.__version__}", version.stderr
    where = subprocess.run([str(env_dir / "bin" / "python"), "-W", "ignore", "-c",
                            "import mt2d.campaign.command, mt2d.plots.tradeoff, mt2d; print(mt2d.__file__)"],
                           capture_output=True, text=True, timeout=120, cwd=tmp_path, env=clean)
    assert where.returncode == 0, where.stderr
    assert where.stdout.strip().startswith(str(env_dir)), where.stdout
