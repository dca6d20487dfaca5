"""`mt2d export-model RUN_DIR [--out DIR]`: the model of an iteration (the
last by default) as georeferenced cells, model.csv for GIS and model.vtk
(legacy VTK text) for 3D viewers, in the UTM frame survey.json gives, so
that sections of crossing profiles open together in their true places
(model_cells says how the cells are placed).

By default the cells of the region the pictures show (mt2d plot's extent:
the sites' span and the depth the data reach, or --width and --depth);
--all writes the whole mesh, padding included."""
from __future__ import annotations

import argparse
from pathlib import Path

import numpy as np

from mt2d.errors import Mt2dError
from mt2d.export.model_cells import georeferenced, write_csv, write_vtk
from mt2d.folders import FORCE_HELP, check_out_dir, staged
from mt2d.plots.command import check_km
from mt2d.plots.model import Extent, section_extent, visible
from mt2d.progress import Progress, Quiet
from mt2d.runs import open_run
from mt2d.survey import FILE_NAME as SURVEY_FILE, Survey


def register(p: argparse.ArgumentParser) -> None:
    p.add_argument("run_dir", metavar="RUN_DIR", type=Path, help="a folder in which kf2d or vqn2di has run")
    p.add_argument("--out", type=Path, metavar="DIR", help="where to write (default RUN_DIR/model_export)")
    p.add_argument("--iteration", type=int, metavar="N",
                   help="iteration to export (vqn2di: <model>_NNN.rit; kf2d: KFITERnnn.RIT); default the last")
    p.add_argument("--all", dest="whole", action="store_true",
                   help="every cell of the mesh, its padding included (default: the region the pictures of "
                        "mt2d plot show)")
    p.add_argument("--depth", type=float, metavar="KM",
                   help="depth of the region in km (default: the depth the data reach, as mt2d plot)")
    p.add_argument("--width", type=float, metavar="KM",
                   help="width of the region in km about the middle of the sites (default: the sites and "
                        "10 %% of their spread on each side)")
    p.add_argument("--force", action="store_true", help=FORCE_HELP)


def describe(extent: Extent | None, section) -> str:
    if extent is None:
        return (f"the whole mesh: {section.x_edges[0] / 1000.0:.1f} to {section.x_edges[-1] / 1000.0:.1f} km "
                f"along the profile, to {section.z_edges[-1] / 1000.0:.1f} km depth")
    return (f"the region the pictures show: {extent.x0 / 1000.0:.1f} to {extent.x1 / 1000.0:.1f} km along the "
            f"profile, to {extent.depth / 1000.0:g} km depth")


def export_model(run_dir: Path, out: Path, iteration: int | None = None, force: bool = False,
                 whole: bool = False, depth_km: float | None = None, width_km: float | None = None,
                 progress: Progress | None = None) -> tuple[list[Path], str]:
    """Writes model.csv and model.vtk; returns their paths and what they hold."""
    progress = progress or Quiet()
    check_km("--depth", depth_km)
    check_km("--width", width_km)
    if whole and (depth_km is not None or width_km is not None):
        raise Mt2dError("--all takes the whole mesh: give it without --depth and --width")
    check_out_dir(out, force, inputs=[run_dir])
    progress.stage(f"reading {run_dir}")
    run = open_run(run_dir)
    if not run.placement.from_survey:
        raise Mt2dError(f"{Path(run_dir) / SURVEY_FILE}: needed to place the section on the map "
                        "(a folder prepared by mt2d prepare has it)" +
                        "".join(f"; {n}" for n in run.placement.notes))
    survey = Survey.load(Path(run_dir))
    n = max(run.iterations) if iteration is None else iteration
    section = run.section(n)
    extent = None if whole else section_extent(section, run.responses(n), depth_km, width_km)
    keep = None if extent is None else visible(section, extent)
    cells = georeferenced(section, survey, Path(run_dir), keep)
    what = f"{len(cells.corners)} cells of {describe(extent, section)}"
    progress.stage(f"writing {what}")
    with staged(out, "export-model") as tmp:
        written = [write_csv(cells, tmp / "model.csv"), write_vtk(cells, tmp / "model.vtk")]
    return [out / p.name for p in written], what


def run(args: argparse.Namespace) -> int:
    out = args.out if args.out is not None else args.run_dir / "model_export"
    written, what = export_model(args.run_dir, out, args.iteration, args.force, args.whole, args.depth,
                                 args.width, Progress("mt2d export-model"))
    for path in written:
        print(f"wrote {path}")
    print(f"  {what}" + ("" if args.whole else "; --all writes the whole mesh"))
    return 0
