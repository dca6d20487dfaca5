"""`mt2d campaign PLAN.toml [--out DIR] [--scheduler ADDRESS] [--workers N]`:
every run of a plan on a Dask cluster, then summary.csv and the pictures.

Runs already finished in DIR (the same plan run before) are skipped; a
run that fails is reported and the others go on; Ctrl-C cancels the
pending tasks and keeps every finished run.
"""
from __future__ import annotations

import argparse
from pathlib import Path

from mt2d.campaign.inputs import Preparer
from mt2d.campaign.plan import read_plan
from mt2d.campaign.progress import Progress
from mt2d.campaign.runs import campaign_runs
from mt2d.campaign.store import Store
from mt2d.campaign.summary import summarise, write_csv
from mt2d.errors import Mt2dError


def register(p: argparse.ArgumentParser) -> None:
    p.add_argument("plan", help="the campaign's plan (TOML; docs/campaigns.md lists its keys)")
    p.add_argument("--out", metavar="DIR", help="the campaign's folder (default: the plan's name, "
                                                "without .toml, in the current folder)")
    p.add_argument("--scheduler", metavar="ADDRESS",
                   help="a running Dask scheduler, tcp://HOST:PORT (default: a local cluster)")
    p.add_argument("--workers", type=int, metavar="N",
                   help="worker processes of the local cluster (default: one per core)")


def run_campaign(plan_path, out=None, scheduler=None, workers=None, stream=None) -> int:
    """The whole campaign; 0 when every run finished, 1 when some failed."""
    plan = read_plan(plan_path)
    if workers is not None and (scheduler or workers < 1):
        raise Mt2dError(f"--workers {workers}: give one or more, and only for the local cluster")
    out = Path(out) if out else Path.cwd() / Path(plan_path).stem
    runs = campaign_runs(plan)
    store = Store(out, plan)
    store.open(runs)
    todo = [r for r in runs if not store.finished(r.name)]
    progress = Progress(len(runs), len(runs) - len(todo), stream)
    progress.say(f"campaign {plan.path.name}: {len(runs)} runs in {store.out}; "
                 f"{len(runs) - len(todo)} finished before, {len(todo)} to run")
    failed = 0
    if todo:
        failed = _run(plan, store, todo, scheduler, workers, progress)
    progress.close()
    progress.say("reading every run's iterations and final model")
    rows = summarise(store, runs)
    write_csv(rows, store.out / "summary.csv")
    from mt2d.plots.campaign import draw_all
    from mt2d.plots.tradeoff import curve_label
    progress.say("drawing the trade-off curve, the gallery of sections and the iterations")
    pictures = draw_all(rows, store, store.out / "plots")
    if plan.ensemble is not None:
        from mt2d.campaign.ensembles import write_ensembles
        progress.say("the ensembles' statistics, files and pictures")
        drawn, lines = write_ensembles(store, rows)
        pictures += drawn
        for text in lines:
            progress.say(text)
        progress.say(f"ensembles: {store.out / 'ensembles'}")
    noted = set()
    for row in rows:
        if row.knee:
            progress.say(f"knee of {row.run.profile} {row.run.program}: {row.run.name} "
                         f"(rms {row.final_rms:.3g}, roughness {row.roughness:.3g} decades/km)")
        if row.curve_note and row.curve not in noted:
            noted.add(row.curve)
            progress.say(f"{curve_label(row.curve)}: {row.curve_note}")
    progress.say(f"summary: {store.out / 'summary.csv'}; pictures: "
                 f"{', '.join(p.name for p in pictures if p.suffix == '.png')} in {store.out / 'plots'}")
    return 1 if failed else 0


def _run(plan, store, todo, scheduler, workers, progress) -> int:
    from mt2d.campaign import engine
    preparer = Preparer(plan)
    large = bool(plan.prepare.get("large", False))
    failed = 0
    with engine.connect(scheduler, workers) as client:
        tasks = engine.Tasks(client, plan.fingerprint())
        try:
            with engine.watching(client, progress):
                for k, run in enumerate(todo, 1):
                    try:
                        tasks.submit(run, preparer.inputs(run), large, sensitivity=run.member is not None)
                        progress.say(f"{run.name}: prepared and sent to the cluster ({k} of {len(todo)})")
                    except Mt2dError as problem:
                        failed += 1
                        progress.say(f"{run.name}: FAILED: {problem}")
                        progress.update(failed=1)
                for run, result in tasks.results():
                    store.write(run, result)
                    if result["status"] == 0:
                        progress.update(done=1)
                        continue
                    failed += 1
                    status = "did not run" if result["status"] is None else f"exit status {result['status']}"
                    tail = "\n    ".join(result["messages"].strip().splitlines()[-6:])
                    progress.say(f"{run.name}: FAILED ({status}) on {result['worker'] or 'the cluster'}; "
                                 f"folder {store.failed_dir / run.name}:\n    {tail}")
                    progress.update(failed=1)
            progress.update(running=0)
        except KeyboardInterrupt:
            tasks.cancel()
            progress.say(f"interrupted: the finished runs are kept in {store.runs_dir}; "
                         f"the same command runs the others")
            raise
    return failed


def run(args) -> int:
    return run_campaign(args.plan, args.out, args.scheduler, args.workers)
