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


def hold(lock: Path, kind: str) -> subprocess.Popen:
    """A process that holds `lock` until its standard input closes (or for
    a minute at most); returns once it holds it."""
    code = f"""
import fcntl, os, select, struct, sys
fd = os.open({str(lock)!r}, os.O_RDWR | os.O_CREAT)
if {kind!r} == "posix":
    fcntl.lockf(fd, fcntl.LOCK_EX)
else:
    fcntl.fcntl(fd, {F_OFD_SETLK}, struct.pack("hhqqi", fcntl.F_WRLCK, 0, 0, 0, 0))
print("held", flush=True)
select.select([sys.stdin], [], [], 60)
"""
    holder = subprocess.Popen([sys.executable, "-c", code], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              text=True)
    assert holder.stdout.readline().strip() == "held"
    return holder


def release(holder: subprocess.Popen) -> float:
    """Lets go of the lock; the time it did."""
    holder.stdin.close()
    holder.wait(timeout=30)
    return time.time()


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
    holder = hold(lock, kind)
    script = subprocess.Popen(["bash", str(SCRIPT), "run"], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)
    try:
        said = script.stderr.readline()                  # it says so, and waits, while the lock is held
        time.sleep(1.5)
        assert script.poll() is None and not (tmp_path / "bin" / "apt-get.calls").exists()
        released = release(holder)
        _, rest = script.communicate(timeout=60)
    finally:
        holder.kill()
        script.kill()
    assert script.returncode == 0, said + rest
    assert said.startswith(f"install-deps: waiting for {holder_named.format(pid=holder.pid)},") and str(lock) in said
    assert "waiting for" not in rest                                   # said once, not every second
    calls = (tmp_path / "bin" / "apt-get.calls").read_text().splitlines()
    assert len(calls) == 1
    at, words = calls[0].split(" ", 1)
    assert float(at) >= released - 0.01                               # only after the lock was let go
    assert words.startswith("-o DPkg::Lock::Timeout=60 install -y --no-install-recommends")
    assert words.split()[-1] == "python3-dask"


def test_a_lock_held_too_long_stops_with_the_file_and_its_holder(tmp_path):
    lock = tmp_path / "lock"
    env = stand_ins(tmp_path / "bin", "cmake")
    env.update(INSTALL_DEPS_LOCKS=str(lock), INSTALL_DEPS_WAIT="1")
    holder = hold(lock, "posix")
    try:
        done = subprocess.run(["bash", str(SCRIPT), "run"], env=env, capture_output=True, text=True,
                              timeout=30)
    finally:
        release(holder)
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
