"""Campaigns on a real Dask cluster on 127.0.0.1: a worker killed while it
runs a program, and a client interrupted midway.  Every run must finish
once, with the same files as the same run made directly."""
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

from conftest import REPO

psutil = pytest.importorskip("psutil")
pytest.importorskip("distributed")

from dask_cluster import dask_processes  # noqa: E402,F401  (fixture)
from mt2d.campaign.plan import read_plan  # noqa: E402
from mt2d.campaign.runs import campaign_runs  # noqa: E402
from mt2d.edi.read import read_edi_folder  # noqa: E402
from mt2d.prepare.command import Options, prepare_sites  # noqa: E402

SURVEY = REPO / "examples" / "survey"
WAIT = 600.0                 # s: the longest a campaign may take here


def survey_plan(folder: Path, iterations: int) -> Path:
    """The survey example's campaign (three tau values, one kf2d run)."""
    text = (SURVEY / "campaign.toml").read_text()
    text = text.replace('edi = "edi"', f'edi = "{SURVEY / "edi"}"')
    text = text.replace("iterations = [4]", f"iterations = [{iterations}]")
    path = folder / "survey.toml"
    path.write_text(text)
    return path


def campaign(plan: Path, out: Path, bin_dir: Path, *options: str) -> subprocess.Popen:
    env = dict(os.environ, MT2D_BIN=str(bin_dir), PYTHONPATH=str(REPO))
    return subprocess.Popen([sys.executable, "-m", "mt2d", "campaign", str(plan), "--out", str(out),
                             *options], env=env, cwd=out.parent, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)


def finish(p: subprocess.Popen) -> str:
    try:
        output, _ = p.communicate(timeout=WAIT)
    except subprocess.TimeoutExpired:
        p.kill()
        output, _ = p.communicate()
        pytest.fail(f"the campaign did not end in {WAIT} s:\n{output}")
    return output


def direct_run(run, folder: Path, bin_dir: Path) -> Path:
    """The same run prepared with mt2d prepare's options and run by hand."""
    sites, problems = read_edi_folder(SURVEY / "edi")
    o = Options(periods=8, azimuth=60.0, sites=[s.name for s in sites], start_rho=run.start_rho,
                maxit=run.iterations, tau=run.tau if run.tau is not None else Options.tau)
    prepare_sites(sites, problems, SURVEY / "edi", folder, o)
    work = folder / run.program
    assert run.kf2d_damping in (None, 0.05)          # prepare's own starting Marquardt factor
    words = [str(bin_dir / "vqn2di")] if run.program == "vqn2di" else [str(bin_dir / "kf2d"), ".", "kf2d.log"]
    subprocess.run(words, cwd=work, check=True, stdout=subprocess.DEVNULL, timeout=WAIT)
    return work


def assert_same_files(campaign_dir: Path, direct: Path) -> None:
    names = {p.name for p in direct.iterdir()} - {"README.txt"}
    assert names | {"README.txt", "run.json"} == {p.name for p in campaign_dir.iterdir()}
    for name in sorted(names):
        a, b = (campaign_dir / name).read_bytes(), (direct / name).read_bytes()
        if name == "kf2d.log":          # the start-stop log holds the clock time
            a, b = ([line for line in x.splitlines() if b"TIME IS" not in line] for x in (a, b))
        assert a == b, f"{campaign_dir.name}: {name} differs from the direct run's"


def program_running_under(pid: int) -> bool:
    try:
        return any(k.name() in ("vqn2di", "kf2d") for k in psutil.Process(pid).children(recursive=True))
    except psutil.NoSuchProcess:
        return False


@pytest.mark.slow
def test_a_campaign_survives_a_worker_killed_while_it_runs(dask_processes, bin_dir, tmp_path):  # noqa: F811
    address = dask_processes.start(2)
    plan = survey_plan(tmp_path, iterations=4)
    out = tmp_path / "campaign"
    client = campaign(plan, out, bin_dir, "--scheduler", address)
    deadline = time.monotonic() + WAIT
    victim = None
    while victim is None:
        assert client.poll() is None and time.monotonic() < deadline, finish(client)
        victim = next((w for w in dask_processes.workers if program_running_under(w.pid)), None)
        time.sleep(0.05)
    os.killpg(victim.pid, signal.SIGKILL)                # the worker and the program it runs
    output = finish(client)
    assert client.returncode == 0, output
    assert victim.wait(timeout=30) is not None

    runs = campaign_runs(read_plan(plan))
    assert sorted(p.name for p in (out / "runs").iterdir()) == sorted(r.name for r in runs), output
    assert not (out / "failed").exists()
    summary = (out / "summary.csv").read_text().splitlines()
    assert len(summary) == 1 + len(runs)
    assert all(line.split(",")[12] == "finished" for line in summary[1:]), summary
    for run in runs:
        assert_same_files(out / "runs" / run.name, direct_run(run, tmp_path / "direct" / run.name, bin_dir))


@pytest.mark.slow
def test_an_interrupted_campaign_runs_only_the_missing_runs_again(bin_dir, tmp_path):
    plan = survey_plan(tmp_path, iterations=2)
    out = tmp_path / "campaign"
    total = len(campaign_runs(read_plan(plan)))
    client = campaign(plan, out, bin_dir, "--workers", "1")
    deadline = time.monotonic() + WAIT
    while not list((out / "runs").glob("*/run.json")):
        assert client.poll() is None and time.monotonic() < deadline, finish(client)
        time.sleep(0.05)
    helpers = psutil.Process(client.pid).children(recursive=True)
    client.send_signal(signal.SIGINT)
    output = finish(client)
    assert client.returncode == 130 and "interrupted" in output, output
    gone, alive = psutil.wait_procs(helpers, timeout=30)
    assert not alive, f"left running: {[p.cmdline() for p in alive]}"

    kept = {p.parent.name: (p.stat().st_mtime_ns, p.read_bytes()) for p in (out / "runs").glob("*/run.json")}
    assert 1 <= len(kept) < total, output
    assert [p.name for p in (out / "runs").iterdir() if p.name not in kept] == []   # nothing half-written

    again = campaign(plan, out, bin_dir, "--workers", "1")
    output = finish(again)
    assert again.returncode == 0, output
    assert f"{len(kept)} finished before, {total - len(kept)} to run" in output
    for name, (mtime, text) in kept.items():
        record = out / "runs" / name / "run.json"
        assert (record.stat().st_mtime_ns, record.read_bytes()) == (mtime, text)
    assert len(list((out / "runs").glob("*/run.json"))) == total


@pytest.mark.slow
def test_a_failing_program_fails_its_runs_only_and_they_run_again(bin_dir, tmp_path):
    # vqn2di replaced by a script that ends with an error: its three runs
    # fail with its message, the kf2d run finishes; with the real vqn2di
    # the same plan then runs the three failed runs only.
    broken = tmp_path / "bin"
    broken.mkdir()
    (broken / "kf2d").symlink_to(bin_dir / "kf2d")
    (broken / "vqn2di").write_text("#!/bin/sh\necho ' *** Error: no model file'\nexit 1\n")
    (broken / "vqn2di").chmod(0o755)
    plan = survey_plan(tmp_path, iterations=1)
    out = tmp_path / "campaign"
    first = campaign(plan, out, broken, "--workers", "1")
    output = finish(first)
    assert first.returncode == 1, output
    runs = campaign_runs(read_plan(plan))
    failed = sorted(r.name for r in runs if r.program == "vqn2di")
    assert sorted(p.name for p in (out / "failed").iterdir()) == failed
    for name in failed:
        assert f"{name}: FAILED (exit status 1)" in output and "*** Error: no model file" in output
    assert [p.name for p in (out / "runs").iterdir()] == [r.name for r in runs if r.program == "kf2d"]
    states = {line.split(",")[0]: line.split(",")[12] for line in (out / "summary.csv").read_text().splitlines()[1:]}
    assert states == {r.name: "failed" if r.program == "vqn2di" else "finished" for r in runs}

    again = campaign(plan, out, bin_dir, "--workers", "1")
    output = finish(again)
    assert again.returncode == 0, output
    assert f"1 finished before, {len(failed)} to run" in output
    assert not (out / "failed").exists() or not any((out / "failed").iterdir())


CLOSING = """
import sys
from mt2d.campaign import engine

def linger_at_exit(marker):
    import atexit, signal, time, os
    def linger():                          # a busy machine: the process takes its time to stop
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        time.sleep(7)
        with open(marker, "w") as f:
            f.write(str(os.getpid()))
    atexit.register(linger)
    return os.getpid()

if __name__ == "__main__":
    with engine.connect(None, 1) as client:
        print(*client.run(linger_at_exit, sys.argv[1]).values(), flush=True)
"""


@pytest.mark.slow
def test_a_worker_slow_to_stop_is_waited_for_without_an_error(tmp_path):
    # Dask's nanny gave a worker 5 s to stop, then killed it and logged a
    # TimeoutError with its traceback when the kill came late: after a
    # campaign had succeeded.
    script = tmp_path / "closing.py"
    script.write_text(CLOSING)
    marker = tmp_path / "stopped"
    env = dict(os.environ, PYTHONPATH=str(REPO))
    done = subprocess.run([sys.executable, str(script), str(marker)], env=env, capture_output=True, text=True,
                          timeout=WAIT)
    assert done.returncode == 0, done.stderr
    worker = int(done.stdout.split()[0])
    assert marker.read_text() == str(worker)          # it ended by itself, not killed halfway
    assert not psutil.pid_exists(worker)
    assert "Error" not in done.stderr and "Traceback" not in done.stderr, done.stderr


def same_results(a: Path, b: Path, skip=("run.json",)) -> None:
    """Every file of two campaign folders' runs and ensembles alike (the
    records of where and how long, the start-stop log's clock and the
    members' wall times and workers aside)."""
    files = sorted(p.relative_to(a) for p in a.rglob("*") if p.is_file() and p.parts[len(a.parts)] in
                   ("runs", "ensembles") and p.name not in skip)
    assert files == sorted(p.relative_to(b) for p in b.rglob("*") if p.is_file() and p.parts[len(b.parts)] in
                           ("runs", "ensembles") and p.name not in skip)
    for name in files:
        x, y = (a / name).read_bytes(), (b / name).read_bytes()
        if name.name == "kf2d.log":
            x, y = ([line for line in v.splitlines() if b"TIME IS" not in line] for v in (x, y))
        if name.name == "members.csv":        # wall_s and worker differ
            x, y = ([line.split(b",")[:11] + line.split(b",")[13:] for line in v.splitlines()] for v in (x, y))
        assert x == y, f"{name} differs"


@pytest.mark.slow
def test_an_ensemble_survives_a_worker_killed_and_matches_one_run_without_it(dask_processes, bin_dir,  # noqa: F811
                                                                              tmp_path):
    from ensemble_plans import tiny_ensemble_plan
    address = dask_processes.start(2)
    plan = tiny_ensemble_plan(tmp_path, programs=("vqn2di", "kf2d"), members=4)
    killed = tmp_path / "killed"
    client = campaign(plan, killed, bin_dir, "--scheduler", address)
    deadline = time.monotonic() + WAIT
    victim = None
    while victim is None:                     # mid-ensemble: after a member has finished
        assert client.poll() is None and time.monotonic() < deadline, finish(client)
        if list((killed / "runs").glob("*/run.json")):
            victim = next((w for w in dask_processes.workers if program_running_under(w.pid)), None)
        time.sleep(0.05)
    os.killpg(victim.pid, signal.SIGKILL)
    output = finish(client)
    assert client.returncode == 0, output
    runs = campaign_runs(read_plan(plan))
    assert sorted(p.name for p in (killed / "runs").iterdir()) == sorted(r.name for r in runs), output
    assert not (killed / "failed").exists()

    calm = tmp_path / "calm"                  # the same plan on one worker, nothing killed
    again = campaign(plan, calm, bin_dir, "--workers", "1")
    output = finish(again)
    assert again.returncode == 0, output
    same_results(killed, calm)
