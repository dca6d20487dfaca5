"""Readers of everything a finished run folder of kf2d or vqn2di holds.

    run = open_run(folder)          # Kf2dRun or Vqn2diRun; Mt2dError if not a finished run
    run.iterations                  # snapshot / iteration numbers available
    run.section(n=None)             # Section: the model of iteration n (the last by default)
    run.responses(n=None)           # [SiteResponses]: observed and computed at every site
    run.history()                   # History: zhb_ITER_rms.log
    run.time_factor                 # "exp(+iwt)" (kf2d) or "exp(-iwt)" (vqn2di)

The single files are read by the format modules of mt2d.vqn2di (params,
model, data, iterations) and mt2d.kf2d (deck, control, data, results) and
by rmslog; every unreadable file raises FileProblem naming the file and line.
"""
from __future__ import annotations

from pathlib import Path

from mt2d.errors import Mt2dError
from mt2d.runs.common import (AIR, COMPONENTS, GROUND, SEA, History, Section, SiteMark,
                              SiteResponses)

__all__ = ["open_run", "program_of", "AIR", "COMPONENTS", "GROUND", "SEA", "History", "Section",
           "SiteMark", "SiteResponses"]


def program_of(folder: Path) -> str | None:
    """Which program's run folder this is, by its input files ("kf2d",
    "vqn2di"), or None."""
    folder = Path(folder)
    has_v = (folder / "vqn2di_params").is_file()
    has_k = (folder / "in2dmt").is_file()
    if has_v and has_k:   # both sets of inputs: the one that has written outputs
        return "kf2d" if any(folder.glob("KFITER*.RIT")) else "vqn2di"
    return "vqn2di" if has_v else "kf2d" if has_k else None


def open_run(folder: Path):
    folder = Path(folder)
    if not folder.is_dir():
        raise Mt2dError(f"{folder}: not a folder")
    program = program_of(folder)
    if program == "vqn2di":
        from mt2d.vqn2di.run import Vqn2diRun
        return Vqn2diRun(folder)
    if program == "kf2d":
        from mt2d.kf2d.run import Kf2dRun
        return Kf2dRun(folder)
    raise Mt2dError(f"{folder}: not a run folder of kf2d (in2dmt) or vqn2di (vqn2di_params)")
