"""`mt2d export-model RUN_DIR [--out DIR]`: the model of an iteration (the
last by default) as georeferenced cells, model.csv for GIS and model.vtk
(legacy VTK text) for 3D viewers, in the UTM frame survey.json gives, so
that sections of crossing profiles open together in their true places
(model_cells says how the cells are placed)."""
from __future__ import annotations

import argparse
from pathlib import Path

from mt2d.errors import Mt2dError
from mt2d.export.model_cells import georeferenced, write_csv, write_vtk
from mt2d.folders import FORCE_HELP, check_out_dir, staged
from mt2d.runs import open_run
from mt2d.survey import FILE_NAME as SURVEY_FILE, Survey


def register(p: argparse.ArgumentParser) -> None:
    p.add_argument("run_dir", metavar="RUN_DIR", type=Path, help="a folder in which kf2d or vqn2di has run")
    p.add_argument("--out", type=Path, metavar="DIR", help="where to write (default RUN_DIR/model_export)")
    p.add_argument("--iteration", type=int, metavar="N",
                   help="iteration to export (vqn2di: <model>_NNN.rit; kf2d: KFITERnnn.RIT); default the last")
    p.add_argument("--force", action="store_true", help=FORCE_HELP)


def export_model(run_dir: Path, out: Path, iteration: int | None = None, force: bool = False) -> list[Path]:
    check_out_dir(out, force, inputs=[run_dir])
    run = open_run(run_dir)
    if not run.placement.from_survey:
        raise Mt2dError(f"{Path(run_dir) / SURVEY_FILE}: needed to place the section on the map "
                        "(a folder prepared by mt2d prepare has it)" +
                        "".join(f"; {n}" for n in run.placement.notes))
    survey = Survey.load(Path(run_dir))
    cells = georeferenced(run.section(iteration), survey, Path(run_dir))
    with staged(out, "export-model") as tmp:
        written = [write_csv(cells, tmp / "model.csv"), write_vtk(cells, tmp / "model.vtk")]
    return [out / p.name for p in written]


def run(args: argparse.Namespace) -> int:
    out = args.out if args.out is not None else args.run_dir / "model_export"
    for path in export_model(args.run_dir, out, args.iteration, args.force):
        print(f"wrote {path}")
    return 0
