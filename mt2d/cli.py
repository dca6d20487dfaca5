"""The command-line front end: `mt2d COMMAND ...`.

Each command lives in its own module, which provides ``register(parser)``
(adds its arguments to an argparse sub-parser) and ``run(args) -> int``.
"""
from __future__ import annotations

import argparse
import importlib
import sys

from mt2d import __version__
from mt2d.errors import Mt2dError

# command name -> (module, one-line help)
COMMANDS = {
    "prepare": ("mt2d.prepare.command", "EDI folder in, a ready-to-run folder for each program out"),
    "plot": ("mt2d.plots.command", "pictures of a finished run folder of either program"),
    "export": ("mt2d.export.command", "EDI files of the computed responses of a run"),
    "strike": ("mt2d.strike.command", "dimensionality, strike and induction arrows of an EDI folder"),
    "export-model": ("mt2d.export.model_command", "a run's model as georeferenced cells (CSV and VTK)"),
    "compare": ("mt2d.compare.command", "several runs' sections, fits and misfits on one scale"),
    "campaign": ("mt2d.campaign.command", "many runs of a survey on a Dask cluster, and their trade-off curve"),
}


def build_parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="mt2d", description="Companion of kf2d and vqn2di: survey data in, pictures out."
    )
    parser.add_argument("--version", action="version", version=f"mt2d {__version__}")
    sub = parser.add_subparsers(dest="command", metavar="COMMAND")
    for name, (module_name, summary) in COMMANDS.items():
        try:
            module = importlib.import_module(module_name)
        except ModuleNotFoundError as missing:
            if missing.name != module_name:
                raise
            continue  # a command not built yet
        p = sub.add_parser(name, help=summary, description=summary)
        module.register(p)
        p.set_defaults(_run=module.run)
    return parser


def main(argv: list[str] | None = None) -> int:
    parser = build_parser()
    args = parser.parse_args(argv)
    if not getattr(args, "_run", None):
        parser.print_help()
        return 2
    try:
        return int(args._run(args) or 0)
    except Mt2dError as problem:
        print(f"mt2d {args.command}: {problem}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print(f"mt2d {args.command}: interrupted", file=sys.stderr)
        return 130
