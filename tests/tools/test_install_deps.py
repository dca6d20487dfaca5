"""tools/install-deps.sh waits for another package manager: a process
holding a lock of the package database (a temporary file stands for it)
delays the install until it lets go, and a lock held too long ends the
script with a message naming the file and the holder.  apt-get, dpkg-query
and id are stand-ins on PATH that record their calls."""
import fcntl
import os
import struct
import subprocess
import sys
import time
from pathlib import Path

import pytest

SCRIPT = Path(__file__).resolve().parents[2] / "tools" / "install-deps.sh"
F_OFD_SETLK = 37                     # Linux: a lock of the open file description


def hold(lock: Path, seconds: float, kind: str) -> subprocess.Popen:
    """A process that holds `lock` for `seconds`; returns once it holds it."""
    code = f"""
import fcntl, os, struct, sys, time
fd = os.open({str(lock)!r}, os.O_RDWR | os.O_CREAT)
if {kind!r} == "posix":
    fcntl.lockf(fd, fcntl.LOCK_EX)
else:
    fcntl.fcntl(fd, {F_OFD_SETLK}, struct.pack("hhqqi", fcntl.F_WRLCK, 0, 0, 0, 0))
print("held", flush=True)
time.sleep({seconds})
"""
    holder = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, text=True)
    assert holder.stdout.readline().strip() == "held"
    return holder


def stand_ins(folder: Path, missing: str) -> dict:
    """PATH with id (root), dpkg-query (every package installed but
    `missing`) and apt-get (records its words and the time)."""
    folder.mkdir()
    scripts = {
        "id": "echo 0",
        "dpkg-query": f'for last; do :; done; [ "$last" = "{missing}" ] && exit 1; printf "install ok installed"',
        "apt-get": f'echo "$(date +%s.%N) $*" >> "{folder}/apt-get.calls"',
    }
    for name, body in scripts.items():
        (folder / name).write_text(f"#!/bin/sh\n{body}\n")
        (folder / name).chmod(0o755)
    return {**os.environ, "PATH": f"{folder}:{os.environ['PATH']}"}


@pytest.mark.parametrize("kind, holder_named", [("posix", "process {pid} (python3)"),
                                                ("ofd", "another process")])
def test_waits_while_the_lock_is_held_then_installs(tmp_path, kind, holder_named):
    lock = tmp_path / "lock-frontend"
    env = stand_ins(tmp_path / "bin", "python3-dask")
    env.update(INSTALL_DEPS_LOCKS=f"{tmp_path / 'free'} {lock}", INSTALL_DEPS_WAIT="60")
    holder = hold(lock, 3.0, kind)
    start = time.time()
    done = subprocess.run(["bash", str(SCRIPT), "run"], env=env, capture_output=True, text=True, timeout=60)
    holder.wait(timeout=10)
    assert done.returncode == 0, done.stderr
    assert f"waiting for {holder_named.format(pid=holder.pid)}," in done.stderr and str(lock) in done.stderr
    assert done.stderr.count("waiting for") == 1                     # said once, not every second
    calls = (tmp_path / "bin" / "apt-get.calls").read_text().splitlines()
    assert len(calls) == 1
    at, words = calls[0].split(" ", 1)
    assert float(at) - start >= 2.5                                   # only after the lock was let go
    assert words.startswith("-o DPkg::Lock::Timeout=60 install -y --no-install-recommends")
    assert words.split()[-1] == "python3-dask"


def test_a_lock_held_too_long_stops_with_the_file_and_its_holder(tmp_path):
    lock = tmp_path / "lock"
    env = stand_ins(tmp_path / "bin", "cmake")
    env.update(INSTALL_DEPS_LOCKS=str(lock), INSTALL_DEPS_WAIT="1")
    holder = hold(lock, 8.0, "posix")
    try:
        done = subprocess.run(["bash", str(SCRIPT), "run"], env=env, capture_output=True, text=True,
                              timeout=30)
    finally:
        holder.kill()
        holder.wait()
    assert done.returncode == 1
    assert f"{lock} is still held by process {holder.pid} (python3)" in done.stderr
    assert "INSTALL_DEPS_WAIT" in done.stderr
    assert not (tmp_path / "bin" / "apt-get.calls").exists()


@pytest.mark.parametrize("missing", ["", "cmake"])
def test_a_free_database_is_not_waited_for(tmp_path, missing):
    env = stand_ins(tmp_path / "bin", missing)
    env.update(INSTALL_DEPS_LOCKS=f"{tmp_path / 'lock'} /nonexistent/lock", INSTALL_DEPS_WAIT="60")
    (tmp_path / "lock").touch()
    done = subprocess.run(["bash", str(SCRIPT), "run"], env=env, capture_output=True, text=True, timeout=30)
    assert done.returncode == 0 and "waiting" not in done.stderr
    calls = tmp_path / "bin" / "apt-get.calls"
    assert calls.exists() == bool(missing)
