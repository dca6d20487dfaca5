"""The Dask side of a campaign: the cluster (a local one of worker
processes, or an existing scheduler), the tasks, and their results as they
arrive.

A task whose worker dies (killed, out of memory, its machine gone) is given
to another worker by the scheduler; after ALLOWED_FAILURES such deaths it
is reported as failed.  On a cluster started elsewhere this number is the
scheduler's own setting (distributed.scheduler.allowed-failures, 3 by
default).  A program that ends with an error is not retried: the run is
reported as failed with its messages.
"""
from __future__ import annotations

import logging
import multiprocessing
import os
import signal
import threading
import uuid
import warnings
from contextlib import contextmanager

from mt2d.campaign.task import run_program

ALLOWED_FAILURES = 3
POLL_SECONDS = 1.0
# How long a worker process of the local cluster is given to stop when the
# cluster closes.  Dask's nanny gives it 5 s and logs a TimeoutError with
# its traceback when a busy machine takes longer; the campaign's work is
# done by then.
CLOSE_SECONDS = 60.0


def _patient_nanny():
    """Dask's Nanny giving its worker CLOSE_SECONDS to stop."""
    from distributed import Nanny

    class PatientNanny(Nanny):
        async def close(self, timeout: float = CLOSE_SECONDS, reason: str = "nanny-close"):
            return await super().close(timeout=max(timeout, CLOSE_SECONDS), reason=reason)
    return PatientNanny


def _stop_leftovers(before: set) -> None:
    """Kills the worker processes this process started for the cluster
    that are still there after it closed (which Dask failed to stop)."""
    for child in multiprocessing.active_children():
        if child.pid not in before:
            child.kill()
            child.join(timeout=10)


@contextmanager
def connect(scheduler: str | None, workers: int | None):
    """A distributed Client: of the scheduler at ADDRESS, or of a local
    cluster of `workers` processes (one thread each) on 127.0.0.1."""
    import dask
    from distributed import Client, LocalCluster
    if scheduler:
        client = Client(scheduler, timeout="30s")
        try:
            yield client
        finally:
            client.close()
        return
    # The scheduler's web server listens on 127.0.0.1 too, on another port
    # when 8787 is taken (which Dask warns about).
    with dask.config.set({"distributed.scheduler.allowed-failures": ALLOWED_FAILURES}), \
            warnings.catch_warnings():
        warnings.filterwarnings("ignore", message="Port .* is already in use")
        # The worker processes inherit an ignored Ctrl-C: it reaches the whole
        # process group of a terminal, and the client alone stops them.
        interrupt = signal.signal(signal.SIGINT, signal.SIG_IGN)
        before = {p.pid for p in multiprocessing.active_children()}
        try:
            cluster = LocalCluster(n_workers=workers or os.cpu_count() or 1, threads_per_worker=1,
                                   processes=True, host="127.0.0.1", dashboard_address=None,
                                   silence_logs=logging.ERROR, worker_class=_patient_nanny())
        finally:
            signal.signal(signal.SIGINT, interrupt)
    try:
        with Client(cluster) as client:
            yield client
    finally:
        cluster.close(timeout=CLOSE_SECONDS + 10)
        _stop_leftovers(before)


def _executing(dask_worker) -> int:
    return len(dask_worker.state.executing)


def running_count(client) -> int:
    """How many tasks the workers are executing now."""
    counts = client.run(_executing, on_error="ignore")
    return sum(v for v in counts.values() if isinstance(v, int))


class Tasks:
    """The runs submitted to the cluster, and their results as they come."""

    def __init__(self, client, tag: str):
        from distributed import as_completed
        self.client = client
        self.tag = tag
        self.runs = {}
        self.pending = {}
        self.arrived = as_completed()

    def submit(self, run, inputs: bytes, large: bool, sensitivity: bool = False) -> None:
        future = self.client.submit(run_program, run.program, inputs, large, sensitivity, pure=False,
                                    key=f"{run.name}-{self.tag}-{uuid.uuid4().hex[:8]}")
        self.runs[future.key] = run
        self.pending[future.key] = future
        self.arrived.add(future)

    def results(self):
        """(run, result dict) as each task ends; a task that failed on the
        cluster gives status None and the cluster's message."""
        for future in self.arrived:
            run = self.runs[future.key]
            try:
                result = future.result()
            except Exception as problem:          # KilledWorker, a worker without mt2d, ...
                result = {"status": None, "output": b"", "wall": None, "worker": "",
                          "messages": f"the task failed on the cluster: {type(problem).__name__}: {problem}"}
            del self.pending[future.key]
            future.release()
            yield run, result

    def cancel(self) -> None:
        if self.pending:
            self.client.cancel(list(self.pending.values()))
            self.pending.clear()


@contextmanager
def watching(client, progress):
    """Refreshes the count of running tasks every POLL_SECONDS while the block runs."""
    stop = threading.Event()

    def poll():
        while not stop.wait(POLL_SECONDS):
            try:
                progress.update(running=running_count(client))
            except Exception:       # a worker leaving, the client closing: try again later
                pass
    thread = threading.Thread(target=poll, daemon=True)
    thread.start()
    try:
        yield
    finally:
        stop.set()
        thread.join(timeout=5)
