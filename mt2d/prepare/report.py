"""The summary of a preparation: what was read, kept and dropped (and
why), the periods, the data per mode, the mesh of both programs, and the
commands that run them.  `mt2d prepare` prints it and writes it to
summary.txt and into each program folder's README.txt."""
from __future__ import annotations

import math
import textwrap
from pathlib import Path

import numpy as np

from mt2d.impedance import TE, TM
from mt2d.limits import KF2D_AIR_ROWS, KF2D_COLUMNS, KF2D_ROWS, VQN2DI_COLUMNS, VQN2DI_ROWS
from mt2d.prepare.media import summary as media_summary
from mt2d.prepare.note_groups import group_notes
from mt2d.prepare.periods import EXACT, INTERPOLATED, TIPPER
from mt2d.vqn2di.run_options import option_words
from mt2d.vqn2di.tipper import TIPPER_FILE


def run_command(program: str, folder: Path, bin_dir: str | None, large: bool, tipper: bool = False,
                extra=()) -> str:
    """The command that runs a program on its prepared folder, from anywhere
    (kf2d changes into the folder itself and appends to kf2d.log there).
    kf2d learns from its control file that it inverts the tipper; vqn2di
    is given its tipper file.  Both write their sensitivities, which the
    pictures' mask of what the data resolve needs.  vqn2di takes the
    fastest linear solver whose memory fits the machine (--solver auto)."""
    exe = str(Path(bin_dir).resolve() / program) if bin_dir else program
    opt = (" --large" if large else "") + " --sensitivity"
    folder = Path(folder).resolve()
    if program == "kf2d":
        return f"{exe}{opt} {folder} kf2d.log"
    return f"cd {folder} && {exe}{opt} --solver auto" + (f" --tipper {TIPPER_FILE}" if tipper else "") + \
        "".join(f" {w}" for w in extra)


def _which(names: list[str], all_names: list[str]) -> str:
    if len(names) == len(all_names) > 1:
        return f"all {len(names)} sites"
    others = [n for n in all_names if n not in names]
    if len(names) > len(all_names) / 2 and len(others) <= 3:
        return "all but " + ", ".join(others)
    return ", ".join(names) if len(names) <= 4 else f"{len(names)} sites"


def _reader_notes(sites) -> list[str]:
    """The EDI reader's notes, each kind once with the sites it concerns,
    and the sites' own numbers where they differ (note_groups)."""
    out = []
    all_names = [s.name for s in sites]
    for kind in group_notes(sites):
        text, groups = kind.lines()
        text = text if len(text) <= 90 else text[:87] + "..."
        out.append(f"  reader ({_which(kind.sites, all_names)}): {text}")
        if groups:
            out += textwrap.wrap("; ".join(f"{numbers}: {', '.join(names)}" for numbers, names in groups),
                                 100, initial_indent=" " * 6, subsequent_indent=" " * 6,
                                 break_on_hyphens=False)
    return out


def _frame_lines(sites) -> list[str]:
    """What reading did to bring each file's values to north/east axes and
    exp(+iwt) (Site.applied), each kind once with the sites it concerns."""
    groups: dict[str, list[str]] = {}
    for s in sites:
        for what in s.applied:
            groups.setdefault(what, []).append(s.name)
    if not groups:
        return ["  frame: every file north/east (ZROT and TROT 0 or absent) and exp(+iwt) as read"]
    names = [s.name for s in sites]
    return [f"  frame ({_which(n, names)}): {what}" for what, n in groups.items()]


def _site_lines(p) -> list[str]:
    out = [f"Sites: {len(p.sites)} kept, {len(p.dropped)} dropped"]
    for s, d, o in zip(p.sites, p.dist, p.off):
        out.append(f"  {s.name:<12} distance {d / 1000:9.3f} km  offset {o / 1000:+7.3f} km")
    out += [f"  dropped {name}: {why}" for name, why in p.dropped.items()]
    out += [f"  warning: {w}" for w in p.warnings]
    out += _frame_lines(p.sites)
    out += _reader_notes(p.sites)
    out.append(f"  {p.shaped.surface.why} (elevations kept in survey.json)")
    return out


def _data_lines(p) -> list[str]:
    out = [f"Data (sites x periods = {len(p.sites)} x {len(p.periods)} per mode):"]
    for mode in (TE, TM, TIPPER):
        counts = p.common.counts(mode)
        exact, interp = counts.pop(EXACT, 0), counts.pop(INTERPOLATED, 0)
        out.append(f"  {mode:<6} kept {exact + interp} ({exact} exact, {interp} interpolated), "
                   f"missing {sum(counts.values())}")
        out += [f"         {n:5d} {why}" for why, n in sorted(counts.items(), key=lambda kv: -kv[1])]
    for mode, per_site in (p.capped or {}).items():
        if per_site:
            cap = (f"{p.options.max_tipper_error:g}" if mode == TIPPER else f"{p.options.max_error:g} % of |Z|")
            text = ", ".join(f"{name} {n}" for name, n in per_site.items())
            out += textwrap.wrap(f"  {mode} data of the files within the periods used left out for an error "
                                 f"above {cap}: {text}", 100, subsequent_indent=" " * 6)
    return out


def _mesh_lines(p) -> list[str]:
    m, plan, o = p.mesh, p.plan, p.options
    cols = np.sort(m.site_columns)
    core = m.dy[cols[0]:cols[-1] + 1]
    return [
        f"Mesh: vqn2di {m.ny} columns x {m.nz} rows (limits {VQN2DI_COLUMNS.limit} x {VQN2DI_ROWS.limit}); "
        f"kf2d {m.kf2d_nodey} x {m.kf2d_nodez + KF2D_AIR_ROWS} nodes incl. {KF2D_AIR_ROWS} air rows "
        f"(limits {KF2D_COLUMNS.limit} x {KF2D_ROWS.limit})",
        f"  core columns {core.min():.0f} .. {core.max():.0f} m, model width {m.dy.sum() / 1000:.1f} km; "
        f"first row {m.dz[0]:.1f} m, bottom {m.dz[:-1].sum() / 1000:.1f} km",
    ] + media_summary(plan, p.bounds, m) + p.media_notes + [
        f"  tipper inverted by both programs (kf2d: datinmt; vqn2di: {TIPPER_FILE}, its option --tipper)"
        if o.tipper else "  tipper written, not inverted"]


def summary_lines(p, bin_dir: str | None) -> list[str]:
    o = p.options
    out = [f"mt2d prepare: {p.edi_dir} -> {p.out}",
           f"EDI files: {p.n_read} read, {len(p.problems)} refused"]
    out += [f"  refused: {problem}" for problem in p.problems]
    if p.left_out:
        out.append(f"  left out for their extension (not *.edi): {', '.join(p.left_out)}")
    out += p.notes
    out += [f"Profile: azimuth {p.prof.azimuth:.1f} deg from grid north (EPSG:{p.proj.epsg}), "
            f"length {(p.dist.max() - p.dist.min()) / 1000:.2f} km, "
            f"distance 0 at E {p.prof.origin_e:.0f} N {p.prof.origin_n:.0f}",
            f"Strike: {p.strike % 180.0:.1f} deg "
            "(TE: electric field along strike; TM: across it, along the profile)"]
    out += p.strike_notes
    out += _site_lines(p)
    out += [f"Periods: {len(p.periods)} from {p.periods.min():.4g} to {p.periods.max():.4g} s",
            "  " + " ".join(f"{t:.4g}" for t in p.periods)]
    out += _data_lines(p)
    out += p.shift_notes
    out += [f"Errors: floor {100 * p.floor:g} % of |Z| (apparent resistivity {200 * p.floor:g} %, "
            f"phase {math.degrees(p.floor):.2f} deg), tipper floor {o.tipper_floor:g}; "
            f"vqn2di noise floors {200 * p.floor:g} %",
            f"Start model: {p.start.describe()}"]
    out += _mesh_lines(p)
    out += [f"Inversion: at most {o.maxit} updates after the start model (vqn2di maxit {o.maxit}, files "
            f"<model>_000 .. _{o.maxit:03d}.rit; kf2d MAXIT {o.maxit + 1}, files KFITER000 .. "
            f"KFITER{o.maxit:03d}.RIT), target rms {o.target_rms:g}, vqn2di tau {o.tau:g}"
            + (" lowered during the run to the target (--tau auto)" if o.tau_auto else "")
            + (", static-shift factors inverted with the model (--static-shift invert)"
               if o.static_shift == "invert" else ""),
            f"Folders: {p.out}/vqn2di and {p.out}/kf2d"]
    extra = option_words(o.static_shift == "invert", o.shift_penalty, o.tau_auto)
    out += [f"  {program}: {run_command(program, p.out / program, bin_dir, o.large, o.tipper, extra)}"
            for program in ("vqn2di", "kf2d")]
    return out
