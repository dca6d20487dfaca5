"""`mt2d plot RUN_DIR`: every picture of a finished run folder of either
program, read from the program's own output files.  They go into
RUN_DIR/plots, or into a folder of their own (--out DIR) written whole or
not at all under the rules of mt2d.folders."""
from __future__ import annotations

import argparse
from pathlib import Path

import numpy as np

from mt2d.errors import Mt2dError
from mt2d.folders import check_out_dir, staged, write_marker
from mt2d.runs import open_run
from mt2d.plots import style
from mt2d.plots.datafit import data_fit_pages
from mt2d.plots.misfit import misfit_figure
from mt2d.plots.model import default_depth_km, section_figure, shown_values
from mt2d.plots.pseudo import present_modes, pseudo_section_figure


def register(parser: argparse.ArgumentParser) -> None:
    parser.add_argument("run_dir", metavar="RUN_DIR", type=Path,
                        help="a folder in which kf2d or vqn2di has run")
    parser.add_argument("--iteration", type=int, metavar="N",
                        help="update to show, the N-th model after the start (vqn2di: <model>_NNN.rit; "
                             "kf2d: KFITERnnn.RIT; 0 = the start); default the last")
    parser.add_argument("--depth", type=float, metavar="KM",
                        help="depth of the model sections in km (default: from the periods and "
                             "apparent resistivities of the data)")
    parser.add_argument("--out", type=Path, metavar="DIR",
                        help="folder to create (default RUN_DIR/plots, rewritten in place)")
    parser.add_argument("--force", action="store_true", help="replace an --out folder made earlier by mt2d")
    parser.add_argument("--format", default="png,svg", metavar="LIST",
                        help="picture formats, comma-separated (png, svg, pdf; default png,svg)")


def _formats(text: str) -> tuple[str, ...]:
    formats = tuple(f.strip().lower() for f in text.split(",") if f.strip())
    bad = [f for f in formats if f not in ("png", "svg", "pdf")]
    if not formats or bad:
        raise Mt2dError(f"--format {text}: choose from png, svg, pdf")
    return formats


def make_pictures(run_dir: Path, out: Path, iteration: int | None = None, depth_km: float | None = None,
                  formats=style.FORMATS) -> list[Path]:
    if depth_km is not None and not depth_km > 0:
        raise Mt2dError(f"--depth {depth_km}: must be a positive number of km")
    run = open_run(run_dir)
    n = max(run.iterations) if iteration is None else iteration
    section = run.section(n)
    responses = run.responses(n)
    depth = depth_km if depth_km is not None else default_depth_km(responses, section)
    folder = run_dir.resolve().name
    label = run.program if folder == run.program else f"{run.program} run {folder}"
    which = "forward run" if getattr(run, "forward", False) else run.update_label(n)
    deck = getattr(run, "deck_section", lambda: None)()
    limits = None
    if deck is not None:   # kf2d's new deck on the snapshot's colour scale, so that the two compare
        values = np.concatenate([shown_values(section, depth), shown_values(deck, depth)])
        limits = tuple(np.percentile(values[np.isfinite(values)], [1, 99]))
    written = style.save(section_figure(section, depth, limits), out, f"model_{n:03d}", formats)
    if deck is not None:
        written += style.save(section_figure(deck, depth, limits), out, "model_in2dbn", formats)
    for page, fig in enumerate(data_fit_pages(responses, f"{label}, {which}", run.time_factor), 1):
        written += style.save(fig, out, f"data_fit_p{page}", formats)
    for mode in present_modes(responses):
        written += style.save(pseudo_section_figure(responses, mode, f"{label}, {which}"), out,
                              f"pseudo_{mode}", formats)
    history = run.history()
    if history is not None:       # a forward run has none
        written += style.save(misfit_figure(history, label), out, "misfit", formats)
    for note in run.notes:
        print(f"note: {note}")
    return written


def run(args: argparse.Namespace) -> int:
    formats = _formats(args.format)
    if args.out is None:
        out = args.run_dir / "plots"
        written = make_pictures(args.run_dir, out, args.iteration, args.depth, formats)
        write_marker(out, "plot")
    else:
        out = args.out
        check_out_dir(out, args.force, inputs=[args.run_dir])
        with staged(out, "plot") as tmp:
            made = make_pictures(args.run_dir, tmp, args.iteration, args.depth, formats)
        written = [out / p.name for p in made]
    print(f"{len(written)} pictures in {out}:")
    for path in written:
        print(f"  {path.name}")
    return 0
