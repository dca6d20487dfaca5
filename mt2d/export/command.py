"""`mt2d export RUN_DIR OUT_DIR`: one EDI file per site of a finished run,
holding the computed responses of an iteration (the last by default).

The impedance is rebuilt from the computed apparent resistivities and
phases and turned back into the frame of the EDI files the run was prepared
from; kf2d's files hold its tipper too, and so do those of a vqn2di run
given the tipper (computed_sites says how).  Files are named after the
sites (NAME.edi) and hold the standard sections only; their >INFO section
says where the values come from.  OUT_DIR is written whole or not at all;
an existing OUT_DIR that is not empty is replaced only with --force, only
when mt2d made it, and never when it is, contains or lies inside RUN_DIR.
"""
from __future__ import annotations

import argparse
import re
from pathlib import Path

from mt2d.export.computed_sites import NOMINAL_TIPPER_ERROR, NOMINAL_Z_ERROR, Computed, computed_sites
from mt2d.edi.write import write_edi
from mt2d.errors import Mt2dError
from mt2d.vqn2di.shifts import read_shifts
from mt2d.folders import FORCE_HELP, check_out_dir, staged
from mt2d.runs import open_run


def register(p: argparse.ArgumentParser) -> None:
    p.add_argument("run_dir", metavar="RUN_DIR", type=Path, help="a folder in which kf2d or vqn2di has run")
    p.add_argument("out_dir", metavar="OUT_DIR", type=Path, help="folder to create, one EDI file per site")
    p.add_argument("--iteration", type=int, metavar="N",
                   help="iteration to export (vqn2di: <model>_NNN.rit; kf2d: KFITERnnn.RIT); "
                        "default the last")
    p.add_argument("--force", action="store_true", help=FORCE_HELP)


def file_names(names: list[str]) -> list[str]:
    """NAME.edi for each site, with characters other than letters, digits,
    '.', '-' and '_' replaced by '_', and a number added to a name taken."""
    out, taken = [], set()
    for name in names:
        stem = re.sub(r"[^A-Za-z0-9._-]", "_", name).strip(".") or "site"
        candidate, k = stem, 1
        while candidate.upper() in taken:
            k += 1
            candidate = f"{stem}_{k}"
        taken.add(candidate.upper())
        out.append(f"{candidate}.edi")
    return out


def rms_of(run, n: int) -> float | None:
    """The rms misfit of iteration n of a run, when its log has one."""
    history = run.history()
    if history is None:
        return None
    ids = history.file_id if history.file_id is not None else history.iteration
    hit = [k for k in range(len(ids)) if ids[k] == n and history.accepted[k]]
    return float(history.rms[hit[-1]]) if hit else None


def info_lines(run, n: int, computed: Computed) -> list[str]:
    forward = getattr(run, "forward", False)
    which = "forward run" if forward else f"iteration {n}"
    rms = None if forward else rms_of(run, n)
    lines = [f"Computed responses of the {run.program} run {run.folder.resolve()}, {which}"
             + (f", rms {rms:.3f}" if rms is not None else ""),
             "Impedance rebuilt from the computed apparent resistivities and phases: in the profile",
             "frame TE = Zx'y', TM = Zy'x', Zx'x' = Zy'y' = 0; turned back by "
             f"{computed.angle:.4f} degrees to x = north, y = east"]
    tipper = run.program == "kf2d" or any(site.tipper is not None for site in computed.sites)
    if tipper:     # vqn2di's only from a run given the tipper
        lines.append(f"Tipper: {run.program}'s Ty' (Hz = Tx Hx + Ty Hy, z down), turned back likewise")
    lines.append("Variances: from the run's observed errors where the site has data, else "
                 f"{100 * NOMINAL_Z_ERROR:g} % of |Z|" +
                 (f" (tipper {NOMINAL_TIPPER_ERROR:g})" if tipper else ""))
    if computed.placeholders:
        lines.append("Positions are placeholders (the run folder has no survey.json): the sites lie on")
        lines.append("the equator eastwards from longitude 0 at their distances along the profile")
    return lines


def inverted_shift_lines(inverted, site: str) -> list[str]:
    """The static-shift factors vqn2di inverted for at the site (static_shifts.txt)."""
    if inverted is None:
        return []
    parts = [f"{mode} {f:.4f}" for mode in ("TE", "TM") if (f := inverted.factor(site, mode)) is not None]
    if not parts:
        return []
    return [f"Static-shift factors inverted by vqn2di (--static-shift invert, iteration {inverted.iteration}): "
            + ", ".join(parts), "(observed apparent resistivity = factor x the computed one)"]


def export_run(run_dir: Path, out_dir: Path, iteration: int | None = None,
               force: bool = False) -> tuple[list[Path], list[str]]:
    """Writes the EDI files; returns their paths and the notes to print."""
    check_out_dir(out_dir, force, inputs=[run_dir])
    run = open_run(run_dir)
    n = max(run.iterations) if iteration is None else iteration
    computed = computed_sites(run, n)
    if not computed.sites:
        raise Mt2dError(f"{run_dir}: no site has a computed response at iteration {n}")
    info = info_lines(run, n, computed)
    names = file_names([s.name for s in computed.sites])
    shifts = {r.name: r.shift_label() for r in run.responses(n)}
    inverted = read_shifts(run_dir) if run.program == "vqn2di" else None
    with staged(out_dir, "export") as tmp:
        for site, name in zip(computed.sites, names):
            shift = shifts.get(site.name, "")
            lines = info + ([f"Observed data corrected by mt2d prepare's {shift} (apparent resistivity "
                             "divided by the factor)"] if shift else [])
            lines += inverted_shift_lines(inverted, site.name)
            write_edi(tmp / name, site, info_lines=lines)
    return [Path(out_dir) / name for name in names], run.notes + computed.notes


def run(args: argparse.Namespace) -> int:
    written, notes = export_run(args.run_dir, args.out_dir, args.iteration, args.force)
    for note in notes:
        print(f"note: {note}")
    print(f"{len(written)} EDI files in {args.out_dir}:")
    for path in written:
        print(f"  {path.name}")
    return 0
