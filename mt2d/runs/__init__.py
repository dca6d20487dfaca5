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

This package knows neither program: each program package registers its
run folders here when it is imported (mt2d imports both), with the input
file that marks them, the files only its finished runs hold and the
reader that opens them.
"""
from __future__ import annotations

from dataclasses import dataclass
from pathlib import Path
from typing import Callable

from mt2d.errors import Mt2dError
from mt2d.runs.common import (AIR, COMPONENTS, GROUND, SEA, History, Section, SiteMark,
                              SiteResponses)

__all__ = ["open_run", "program_of", "register_program", "Program", "AIR", "COMPONENTS", "GROUND",
           "SEA", "History", "Section", "SiteMark", "SiteResponses"]


@dataclass(frozen=True)
class Program:
    name: str                        # "kf2d", "vqn2di"
    inputs: str                      # the input file that marks a run folder of the program
    outputs: str                     # glob of files only the program's finished runs hold
    open: Callable[[Path], object]   # the reader of a finished run folder


# Filled once, as the program packages are imported; read only afterwards.
_PROGRAMS: list[Program] = []


def register_program(program: Program) -> None:
    if all(p.name != program.name for p in _PROGRAMS):
        _PROGRAMS.append(program)


def _program(folder: Path) -> Program | None:
    found = [p for p in _PROGRAMS if (folder / p.inputs).is_file()]
    if len(found) > 1:   # several programs' inputs: the first whose outputs are there
        written = [p for p in found if any(folder.glob(p.outputs))]
        found = written or found
    return found[0] if found else None


def program_of(folder: Path) -> str | None:
    """Which program's run folder this is, by its input files ("kf2d",
    "vqn2di"), or None."""
    program = _program(Path(folder))
    return program.name if program else None


def open_run(folder: Path):
    folder = Path(folder)
    if not folder.is_dir():
        raise Mt2dError(f"{folder}: not a folder")
    program = _program(folder)
    if program is None:
        marks = " or ".join(f"{p.name} ({p.inputs})" for p in _PROGRAMS)
        raise Mt2dError(f"{folder}: not a run folder of {marks}")
    return program.open(folder)
