"""A real Dask scheduler and worker processes on 127.0.0.1 for the campaign
tests, each in a session of its own so that a test can kill a worker with
the program it runs; every process is stopped when the test ends."""
import json
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

from conftest import REPO

START_TIMEOUT = 120.0     # s: the machine may be busy


def _env(bin_dir: Path) -> dict:
    env = dict(os.environ, MT2D_BIN=str(bin_dir), PYTHONPATH=str(REPO))
    env.pop("DASK_DISTRIBUTED__SCHEDULER__ALLOWED_FAILURES", None)
    return env


class LocalProcesses:
    def __init__(self, folder: Path, bin_dir: Path):
        self.folder, self.env = folder, _env(bin_dir)
        self.procs: list[subprocess.Popen] = []
        self.workers: list[subprocess.Popen] = []
        self.address = None

    def _start(self, module: str, *args: str, log: str) -> subprocess.Popen:
        out = open(self.folder / log, "w")
        p = subprocess.Popen([sys.executable, "-m", module, *args], env=self.env, stdout=out,
                             stderr=subprocess.STDOUT, start_new_session=True, cwd=self.folder)
        out.close()
        self.procs.append(p)
        return p

    def start(self, n_workers: int) -> str:
        info = self.folder / "scheduler.json"
        self._start("distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0",
                    "--no-dashboard", "--scheduler-file", str(info), log="scheduler.log")
        deadline = time.monotonic() + START_TIMEOUT
        while not info.is_file() or not info.read_text().strip():
            assert time.monotonic() < deadline, "the scheduler did not start"
            time.sleep(0.2)
        self.address = json.loads(info.read_text())["address"]
        assert self.address.startswith("tcp://127.0.0.1:")
        for k in range(n_workers):
            self.workers.append(self._start(
                "distributed.cli.dask_worker", self.address, "--nworkers", "1", "--nthreads", "1",
                "--no-nanny", "--host", "127.0.0.1", "--no-dashboard", "--name", f"w{k}",
                log=f"worker{k}.log"))
        from distributed import Client
        with Client(self.address, timeout="60s") as client:
            client.wait_for_workers(n_workers, timeout=START_TIMEOUT)
        return self.address

    def stop(self) -> None:
        for p in reversed(self.procs):
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGTERM)
        for p in self.procs:
            try:
                p.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait(timeout=20)


@pytest.fixture
def dask_processes(tmp_path, bin_dir):
    cluster = LocalProcesses(tmp_path, bin_dir)
    yield cluster
    cluster.stop()
