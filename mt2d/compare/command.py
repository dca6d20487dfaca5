"""`mt2d compare RUN_DIR RUN_DIR... [--out DIR]`: the last models of
several runs (the two programs, or one program with other settings) on one
colour scale, one extent and one phase convention; the log10 ratio of each
section to the first's; the fits of every run at each site; the rms per
site and mode of each run as a table and a bar chart."""
from __future__ import annotations

import argparse
from pathlib import Path

from mt2d.runs.convention import in_convention
from mt2d.plots.comparison import Compared, fit_page, fit_page_count, ratio_figure, sections_figure
from mt2d.runs.grids import common_grid
from mt2d.errors import Mt2dError
from mt2d.folders import FORCE_HELP, check_out_dir, staged
from mt2d.progress import Progress, Quiet
from mt2d.plots import style
from mt2d.plots.command import add_view_options, check_km, formats_of, mask_of
from mt2d.plots.model import Extent, section_extent
from mt2d.plots.site_rms import site_rms_figure
from mt2d.runs import open_run
from mt2d.runs.health import run_health
from mt2d.runs.resolution import Mask
from mt2d.runs.site_rms import site_rms, write_site_rms


def register(parser: argparse.ArgumentParser) -> None:
    parser.add_argument("run_dirs", metavar="RUN_DIR", type=Path, nargs="+",
                        help="folders in which kf2d or vqn2di has run (at least two); the first is the "
                             "reference of the ratios")
    parser.add_argument("--out", type=Path, metavar="DIR",
                        help="where to write (default: compare beside the first RUN_DIR)")
    parser.add_argument("--force", action="store_true", help=FORCE_HELP)
    add_view_options(parser, "the deepest of the runs' own")


def labels_of(folders: list[Path]) -> list[str]:
    """Each run's folder name; parent/name where names repeat."""
    names = [f.resolve().name for f in folders]
    if len(set(names)) == len(names):
        return names
    longer = [f"{f.resolve().parent.name}/{f.resolve().name}" for f in folders]
    if len(set(longer)) == len(longer):
        return longer
    return [f"{n} ({k + 1})" for k, n in enumerate(names)]


def load(folders: list[Path], progress: Progress | None = None) -> list[Compared]:
    progress = progress or Quiet()
    out = []
    for folder, label in progress.each(list(zip(folders, labels_of(folders))), "reading the runs",
                                       name=lambda run: run[1]):
        r = open_run(folder)
        n = max(r.iterations)
        health = run_health(r)
        print(health.line(f"{label}, {r.update_label(n)}"))
        for warning in health.warnings:
            print(f"warning: {warning}")
        out.append(Compared(label, r.section(n), in_convention(r.responses(n), r.time_factor), health.warnings))
    return out


def shared_extent(runs: list[Compared], depth_km, width_km, mask: Mask | None) -> Extent:
    each = [section_extent(r.section, r.responses, depth_km, width_km, mask) for r in runs]
    deepest = max(each, key=lambda e: e.depth)
    return Extent(min(e.x0 for e in each), max(e.x1 for e in each), deepest.depth, deepest.how)


def compare(folders: list[Path], out: Path, depth_km=None, width_km=None, mask: Mask | None = Mask(),
            formats=style.FORMATS, force=False, progress: Progress | None = None) -> list[Path]:
    if len(folders) < 2:
        raise Mt2dError("give at least two run folders to compare")
    check_km("--depth", depth_km)
    check_km("--width", width_km)
    check_out_dir(out, force, inputs=folders)
    runs = load(folders, progress)
    extent = shared_extent(runs, depth_km, width_km, mask)
    grid = common_grid(extent.x0, extent.x1, extent.depth)
    rms = {r.label: site_rms(r.responses) for r in runs}
    title = "compare " + ", ".join(r.label for r in runs)
    pictures = [("sections", lambda: sections_figure(runs, extent, mask)),
                ("ratio", lambda: ratio_figure(runs, extent, grid, mask))]
    pictures += [(f"fits_p{page + 1}", lambda page=page: fit_page(runs, page))
                 for page in range(fit_page_count(runs))]
    pictures.append(("site_rms", lambda: site_rms_figure(rms, title)))
    with staged(out, "compare") as tmp:
        names = [write_site_rms(tmp / "site_rms.csv", rms)]
        names += style.save_each(pictures, tmp, formats, progress)
    return [out / p.name for p in names]


def run(args: argparse.Namespace) -> int:
    out = args.out if args.out is not None else args.run_dirs[0].resolve().parent / "compare"
    written = compare(args.run_dirs, out, args.depth, args.width, mask_of(args), formats_of(args.format),
                      args.force, Progress("mt2d compare"))
    print(f"{len(written)} files in {out}:")
    for path in written:
        print(f"  {path.name}")
    return 0
