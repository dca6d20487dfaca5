"""`mt2d plot RUN_DIR`: every picture of a finished run folder of either
program, read from the program's own output files.  They go into
RUN_DIR/plots, or into a folder of their own (--out DIR) written whole or
not at all under the rules of mt2d.folders."""
from __future__ import annotations

import argparse
from pathlib import Path

import numpy as np

from mt2d.errors import Mt2dError
from mt2d.folders import FORCE_HELP, check_out_dir, staged, write_marker
from mt2d.progress import Progress, Quiet
from mt2d.runs import open_run
from mt2d.runs.health import run_health
from mt2d.runs.resolution import MASK_ERRORS, Mask
from mt2d.plots import style
from mt2d.runs.convention import SHOWN, in_convention
from mt2d.plots.datafit import data_fit_page, data_fit_page_count
from mt2d.plots.misfit import misfit_figure
from mt2d.plots.model import section_extent, section_figure, shown_values
from mt2d.plots.site_rms import site_rms_figure
from mt2d.runs.site_rms import site_rms, write_site_rms
from mt2d.plots.pseudo import present_modes, pseudo_section_figure
from mt2d.plots.inverted_shifts import inverted_shifts_figure
from mt2d.vqn2di.shifts import read_shifts


def register(parser: argparse.ArgumentParser) -> None:
    parser.add_argument("run_dir", metavar="RUN_DIR", type=Path,
                        help="a folder in which kf2d or vqn2di has run")
    parser.add_argument("--iteration", type=int, metavar="N",
                        help="update to show, the N-th model after the start (vqn2di: <model>_NNN.rit; "
                             "kf2d: KFITERnnn.RIT; 0 = the start); default the last")
    add_view_options(parser, "the depth the data reach, from sensitivity_rss.txt when the run wrote it, "
                             "else the Niblett-Bostick depth of the median apparent resistivity at the "
                             "longest period; at most the length of the line")
    parser.add_argument("--out", type=Path, metavar="DIR",
                        help="folder to create (default RUN_DIR/plots, rewritten in place)")
    parser.add_argument("--force", action="store_true", help=FORCE_HELP)


def add_view_options(parser: argparse.ArgumentParser, default_depth: str) -> None:
    """--depth, --width, --no-mask and --format, shared with mt2d compare."""
    parser.add_argument("--depth", type=float, metavar="KM",
                        help=f"depth of the model sections in km (default: {default_depth})")
    parser.add_argument("--width", type=float, metavar="KM",
                        help="width of the model sections in km about the middle of the sites "
                             "(default: the sites and 10 %% of their spread on each side)")
    parser.add_argument("--no-mask", dest="mask", action="store_false",
                        help="do not fade the cells the data do not resolve")
    parser.add_argument("--mask-errors", type=float, default=MASK_ERRORS, metavar="N",
                        help="fade where a tenfold change of a block as wide as its depth and 0.4 times as "
                             "thick would move the data by less than N errors (sensitivity_rss.txt of the "
                             "programs' --sensitivity; default %(default)g)")
    parser.add_argument("--mask-threshold", type=float, metavar="REL",
                        help="the older rule instead: fade where the depth-weighted sensitivity "
                             "(sensitivity.txt) lies below REL times the section's largest")
    parser.add_argument("--format", default="png,svg", metavar="LIST",
                        help="picture formats, comma-separated (png, svg, pdf; default png,svg)")


def formats_of(text: str) -> tuple[str, ...]:
    formats = tuple(f.strip().lower() for f in text.split(",") if f.strip())
    bad = [f for f in formats if f not in ("png", "svg", "pdf")]
    if not formats or bad:
        raise Mt2dError(f"--format {text}: choose from png, svg, pdf")
    return formats


def mask_of(args: argparse.Namespace) -> Mask | None:
    """The mask the options ask for; None for --no-mask."""
    if not (np.isfinite(args.mask_errors) and args.mask_errors > 0.0):
        raise Mt2dError(f"--mask-errors {args.mask_errors}: must be a positive number of errors")
    relative = args.mask_threshold
    if relative is not None and not (np.isfinite(relative) and 0.0 < relative < 1.0):
        raise Mt2dError(f"--mask-threshold {relative}: must lie between 0 and 1")
    return Mask(args.mask_errors, relative) if args.mask else None


def check_km(option: str, value: float | None) -> None:
    if value is not None and not (np.isfinite(value) and value > 0):
        raise Mt2dError(f"{option} {value}: must be a positive number of km")


def make_pictures(run_dir: Path, out: Path, iteration: int | None = None, depth_km: float | None = None,
                  formats=style.FORMATS, width_km: float | None = None,
                  mask: Mask | None = Mask(), progress: Progress | None = None) -> list[Path]:
    progress = progress or Quiet()
    check_km("--depth", depth_km)
    check_km("--width", width_km)
    progress.stage(f"reading {run_dir}")
    run = open_run(run_dir)
    n = max(run.iterations) if iteration is None else iteration
    section = run.section(n)
    # Every page in one phase convention, the one compare uses.
    responses = in_convention(run.responses(n), run.time_factor)
    extent = section_extent(section, responses, depth_km, width_km, mask)
    depth = extent.depth / 1000.0
    folder = run_dir.resolve().name
    label = run.program if folder == run.program else f"{run.program} run {folder}"
    which = "forward run" if getattr(run, "forward", False) else run.update_label(n)
    progress.stage(f"{label}, {which}: {len(responses)} sites, section to {depth:g} km depth")
    deck = getattr(run, "deck_section", lambda: None)()
    limits = None
    if deck is not None:   # kf2d's new deck on the snapshot's colour scale, so that the two compare
        values = np.concatenate([shown_values(section, depth, extent), shown_values(deck, depth, extent)])
        limits = tuple(np.percentile(values[np.isfinite(values)], [1, 99]))
    health = run_health(run)
    warnings = health.warnings if n == max(run.iterations) else []
    pictures = [(f"model_{n:03d}", lambda: section_figure(section, depth, limits, extent, mask, warnings))]
    if deck is not None:
        pictures.append(("model_in2dbn", lambda: section_figure(deck, depth, limits, extent, mask)))
    for page in range(data_fit_page_count(responses)):
        pictures.append((f"data_fit_p{page + 1}",
                         lambda page=page: data_fit_page(responses, f"{label}, {which}", SHOWN, page,
                                                         None if run.time_factor == SHOWN else run.time_factor)))
    for mode in present_modes(responses):
        pictures.append((f"pseudo_{mode}", lambda mode=mode: pseudo_section_figure(responses, mode,
                                                                                   f"{label}, {which}")))
    rms = {label: site_rms(responses)}
    if any(rms.values()):
        pictures.append(("site_rms", lambda: site_rms_figure(rms, f"{label}, {which}")))
    shifts = read_shifts(run_dir) if run.program == "vqn2di" else None
    if shifts is not None and shifts.shifts:
        pictures.append(("static_shifts", lambda: inverted_shifts_figure(shifts, label)))
    history = run.history()
    if history is not None:       # a forward run has none
        pictures.append(("misfit", lambda: misfit_figure(history, label)))
    written = []
    if any(rms.values()):
        out.mkdir(parents=True, exist_ok=True)
        written.append(write_site_rms(out / "site_rms.csv", rms))
    written += style.save_each(pictures, out, formats, progress)
    for note in run.notes:
        print(f"note: {note}")
    print(health.line(f"{label}, {run.update_label(max(run.iterations))}"))
    for warning in health.warnings:
        print(f"warning: {warning}")
    return written


def run(args: argparse.Namespace) -> int:
    formats = formats_of(args.format)
    progress = Progress("mt2d plot")
    if args.out is None:
        out = args.run_dir / "plots"
        written = make_pictures(args.run_dir, out, args.iteration, args.depth, formats, args.width, mask_of(args),
                                progress)
        write_marker(out, "plot")
    else:
        out = args.out
        check_out_dir(out, args.force, inputs=[args.run_dir])
        with staged(out, "plot") as tmp:
            made = make_pictures(args.run_dir, tmp, args.iteration, args.depth, formats, args.width,
                                 mask_of(args), progress)
        written = [out / p.name for p in made]
    print(f"{len(written)} files in {out}:")
    for path in written:
        print(f"  {path.name}")
    return 0
