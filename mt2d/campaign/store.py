"""The folder of a campaign:

    DIR/campaign.json        the plan's fingerprint and its runs
    DIR/plan.toml            a copy of the plan
    DIR/runs/<name>/         a finished run: the program's folder, inputs and
                             outputs, and run.json (values, status, wall time, worker)
    DIR/failed/<name>/       the same for a run whose program failed (tried again
                             when the plan is run again)
    DIR/summary.csv, DIR/plots/

A run's folder is written beside its place and renamed into it, so a
folder under runs/ is always whole.  A folder is reused only for the plan
that made it.
"""
from __future__ import annotations

import csv
import dataclasses
import io
import json
import os
import shutil
import tempfile
from pathlib import Path

from mt2d.campaign.plan import Plan
from mt2d.campaign.runs import Run
from mt2d.campaign.task import unpack
from mt2d.errors import Mt2dError

RECORD = "run.json"


def _inside(path: Path, folder: Path) -> bool:
    return path == folder or folder in path.parents


class Store:
    def __init__(self, out: Path, plan: Plan):
        self.out = Path(out).resolve()
        self.plan = plan
        self.runs_dir = self.out / "runs"
        self.failed_dir = self.out / "failed"

    def open(self, runs: list[Run]) -> None:
        """Checks the folder (refusing the EDI folder, the plan and another
        plan's campaign) and makes it ready."""
        out, plan = self.out, self.plan
        if _inside(out, plan.edi):
            raise Mt2dError(f"--out {out}: lies in the EDI folder {plan.edi}; give another folder")
        if out == plan.path.resolve() or (out.exists() and not out.is_dir()):
            raise Mt2dError(f"--out {out}: exists and is not a folder")
        marker = out / "campaign.json"
        if out.is_dir() and any(out.iterdir()):
            if not marker.is_file():
                raise Mt2dError(f"--out {out}: exists, is not empty and holds no campaign "
                                f"(give a new folder)")
            try:
                known = json.loads(marker.read_text()).get("fingerprint")
            except (OSError, ValueError, AttributeError):
                known = None
            if known != plan.fingerprint():
                raise Mt2dError(f"--out {out}: holds the campaign of another plan "
                                f"(see {out / 'plan.toml'}); give another folder")
            return
        self.runs_dir.mkdir(parents=True, exist_ok=True)
        (out / "plan.toml").write_bytes(plan.path.read_bytes())
        record = {"fingerprint": plan.fingerprint(), "plan": str(plan.path.resolve()),
                  "runs": [r.name for r in runs]}
        write_atomic(marker, json.dumps(record, indent=1) + "\n")

    def folder(self, name: str) -> Path:
        return self.runs_dir / name

    def finished(self, name: str) -> bool:
        return (self.folder(name) / RECORD).is_file()

    def record(self, name: str) -> dict:
        return json.loads((self.folder(name) / RECORD).read_text())

    def write(self, run: Run, result: dict) -> Path:
        """Puts a run's returned folder in place: under runs/ when its
        program ended with status 0, else under failed/."""
        ok = result.get("status") == 0
        base = self.runs_dir if ok else self.failed_dir
        base.mkdir(parents=True, exist_ok=True)
        final = base / run.name
        tmp = Path(tempfile.mkdtemp(prefix=f".{run.name}.tmp-", dir=base))
        try:
            if result.get("output"):
                unpack(result["output"], tmp)
            record = dataclasses.asdict(run) | {k: result.get(k) for k in ("status", "wall", "worker",
                                                                            "messages")}
            (tmp / RECORD).write_text(json.dumps(record, indent=1) + "\n")
            os.chmod(tmp, 0o755)
            if ok and final.exists():       # already there: the first result stays
                shutil.rmtree(tmp)
                return final
            if final.exists():
                shutil.rmtree(final)
            os.rename(tmp, final)
        except BaseException:
            shutil.rmtree(tmp, ignore_errors=True)
            raise
        if ok:
            shutil.rmtree(self.failed_dir / run.name, ignore_errors=True)
        return final


def write_atomic(path: Path, text: str) -> None:
    """Writes a file beside its place and renames it there."""
    path = Path(path)
    tmp = path.with_name(f".{path.name}.tmp")
    tmp.write_text(text)
    os.replace(tmp, path)


def write_table(path: Path, columns, rows) -> None:
    """A CSV file of a header and rows, written atomically."""
    buf = io.StringIO()
    w = csv.writer(buf)
    w.writerow(columns)
    w.writerows(rows)
    write_atomic(path, buf.getvalue())
