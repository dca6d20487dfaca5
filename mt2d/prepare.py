"""`mt2d prepare EDI_DIR OUT_DIR`: an EDI folder in, a ready-to-run folder
for each program out (OUT_DIR/vqn2di and OUT_DIR/kf2d).

Steps: read the EDI files (a file that cannot be read is reported and left
out); choose sites (--sites, --thin); project them (UTM) and put them on a
straight profile; rotate impedances and tippers to the strike (default:
perpendicular to the profile); take every site's data at a common period
set; build one mesh for both programs; write both programs' inputs, a
survey.json and a README.txt into each folder and summary.txt beside
them.  Everything is written into a temporary folder next to OUT_DIR that
is renamed to OUT_DIR at the end, so a failed run leaves nothing behind.
Angles are degrees clockwise from grid north of the projection.
"""
from __future__ import annotations

import argparse
import math
import os
import shutil
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

from mt2d import kf2d_files, selection, vqn2di_files
from mt2d.errors import Mt2dError
from mt2d.geo import Projection
from mt2d.impedance import TE, TM, in_profile_frame
from mt2d.kf2d_rows import plan_rows
from mt2d.limits import Sizes, exceeded
from mt2d.mesh import MeshOptions, build_mesh, skin_depth
from mt2d.periods import (DEFAULT_MAX_ERROR, DEFAULT_MAX_GAP, TIPPER, check_given_periods,
                          choose_periods, common_data)
from mt2d.profile import fit_profile, length, offset_warnings
from mt2d.start_model import Layered
from mt2d.survey import Survey, SurveySite

KF2D_AIR_ROWS = 10


@dataclass
class Options:
    azimuth: float | None = None
    origin: tuple[float, float] | None = None     # lat,lon or easting,northing
    strike: float | None = None
    periods: int = 20
    period_list: list[float] | None = None
    floor: float = 5.0                             # percent of |Z|
    tipper_floor: float = 0.02
    max_error: float = 100 * DEFAULT_MAX_ERROR     # percent of |Z|
    max_gap: float = DEFAULT_MAX_GAP               # decades
    max_offset: float | None = None                # m; default 10 % of the profile length
    sites: list[str] | None = None
    thin: int | None = None
    start_rho: float | None = None
    start_layers: str | None = None
    rho_background: float | None = None
    cell_width: float | None = None
    first_row: float = MeshOptions.first_fraction
    padding: float = MeshOptions.depth_factor
    maxit: int = 20
    tau: float = vqn2di_files.Settings.tau
    target_rms: float = 1.0
    tipper: bool = False
    large: bool = False
    force: bool = False


@dataclass
class Outcome:
    """What a preparation did, for the summary and the tests."""
    lines: list[str] = field(default_factory=list)
    warnings: list[str] = field(default_factory=list)


def register(p: argparse.ArgumentParser) -> None:
    p.add_argument("edi_dir", help="folder of EDI files (one site each)")
    p.add_argument("out_dir", help="folder to create, with vqn2di/ and kf2d/ inside")
    g = p.add_argument_group("profile and strike (degrees clockwise from grid north)")
    g.add_argument("--azimuth", type=float, help="profile direction, 0..360 (default: fitted, in 0..180)")
    g.add_argument("--origin", help="distance 0 as LAT,LON or EASTING,NORTHING (default: the first site)")
    g.add_argument("--strike", type=float, help="strike, the TE direction (default: azimuth - 90)")
    g.add_argument("--max-offset", type=float, metavar="M",
                   help="warn about sites farther from the line (default: 10 %% of its length)")
    g = p.add_argument_group("sites and periods")
    g.add_argument("--sites", help="keep only these sites (comma-separated names)")
    g.add_argument("--thin", type=int, metavar="N", help="keep N sites evenly spaced along the profile")
    g.add_argument("--periods", type=int, default=20, metavar="N", help="number of periods (default 20)")
    g.add_argument("--period-list", help="the periods in seconds, comma-separated")
    g.add_argument("--max-gap", type=float, default=DEFAULT_MAX_GAP, metavar="DECADES",
                   help="interpolate between data at most this far apart (default %(default)s)")
    g = p.add_argument_group("errors")
    g.add_argument("--floor", type=float, default=5.0, metavar="PERCENT",
                   help="error floor, percent of |Z| (default 5)")
    g.add_argument("--tipper-floor", type=float, default=0.02, help="absolute tipper error floor (default 0.02)")
    g.add_argument("--max-error", type=float, default=100 * DEFAULT_MAX_ERROR, metavar="PERCENT",
                   help="leave out data whose error exceeds this percent of |Z| (default 50)")
    g = p.add_argument_group("model and mesh")
    g.add_argument("--start-rho", type=float, metavar="OHMM",
                   help="uniform starting resistivity (default: median apparent resistivity)")
    g.add_argument("--start-layers", metavar="RHO:THICK,...,RHO", help="layered starting model (ohm-m, m)")
    g.add_argument("--rho-background", type=float, metavar="OHMM",
                   help="resistivity for the skin depths of the mesh (default: from the data)")
    g.add_argument("--cell-width", type=float, metavar="M",
                   help="core column width (default: median site spacing / 3)")
    g.add_argument("--first-row", type=float, default=MeshOptions.first_fraction, metavar="FRACTION",
                   help="first row thickness, fraction of the shortest period's skin depth (default %(default)s)")
    g.add_argument("--padding", type=float, default=MeshOptions.depth_factor, metavar="SKIN_DEPTHS",
                   help="depth and side padding, skin depths at the longest period (default %(default)s)")
    g = p.add_argument_group("inversion")
    g.add_argument("--maxit", type=int, default=20,
                   help="model updates after the start: vqn2di maxit N, kf2d MAXIT N + 1 (default 20)")
    g.add_argument("--tau", type=float, default=vqn2di_files.Settings.tau, help="vqn2di smoothing weight")
    g.add_argument("--target-rms", type=float, default=1.0, help="rms at which both programs stop")
    g.add_argument("--tipper", action="store_true", help="kf2d inverts the tipper too")
    g = p.add_argument_group("output")
    g.add_argument("--large", action="store_true",
                   help="accept sizes beyond the programs' standard limits (run them with --large)")
    g.add_argument("--force", action="store_true", help="replace an existing OUT_DIR")


def _numbers(text: str, what: str) -> list[float]:
    try:
        return [float(v) for v in text.split(",") if v.strip()]
    except ValueError:
        raise Mt2dError(f"{what} \"{text}\": give numbers separated by commas") from None


def options_from_args(args) -> Options:
    o = Options()
    for name in ("azimuth", "strike", "periods", "floor", "tipper_floor", "max_error", "max_gap",
                 "max_offset", "thin", "start_rho", "start_layers", "rho_background", "cell_width",
                 "first_row", "padding", "maxit", "tau", "target_rms", "tipper", "large", "force"):
        setattr(o, name, getattr(args, name))
    if args.origin is not None:
        v = _numbers(args.origin, "--origin")
        if len(v) != 2:
            raise Mt2dError(f"--origin \"{args.origin}\": give LAT,LON or EASTING,NORTHING")
        o.origin = (v[0], v[1])
    if args.period_list is not None:
        o.period_list = _numbers(args.period_list, "--period-list")
    if args.sites is not None:
        o.sites = [s.strip() for s in args.sites.split(",") if s.strip()]
    return o


def check_options(o: Options) -> None:
    def positive(name, v):
        if v is not None and not (v > 0.0 and math.isfinite(v)):
            raise Mt2dError(f"--{name} {v:g}: must be positive")
    for name in ("azimuth", "strike"):
        v = getattr(o, name)
        if v is not None and not (0.0 <= v < 360.0):
            raise Mt2dError(f"--{name} {v:g}: an angle must lie in 0..360 degrees")
    for name in ("floor", "tipper_floor", "max_error", "max_gap", "max_offset", "rho_background",
                 "cell_width", "first_row", "padding", "tau", "target_rms"):
        positive(name.replace("_", "-"), getattr(o, name))
    if o.periods < 1:
        raise Mt2dError(f"--periods {o.periods}: at least one period is needed")
    if not (0 <= o.maxit <= 98):
        raise Mt2dError(f"--maxit {o.maxit}: give 0..98 iterations (kf2d evaluates up to 99 models)")
    if o.start_rho is not None and o.start_layers is not None:
        raise Mt2dError("give either --start-rho or --start-layers")


# --- output folder ----------------------------------------------------------

def _check_out_dir(out: Path, force: bool) -> None:
    if out.exists() and not out.is_dir():
        raise Mt2dError(f"{out} exists and is not a folder")
    if out.is_dir() and any(out.iterdir()) and not force:
        raise Mt2dError(f"{out} exists and is not empty (--force replaces it)")


def _publish(tmp: Path, out: Path) -> None:
    """Puts the finished temporary folder in place of OUT_DIR."""
    old = None
    if out.exists():
        old = Path(tempfile.mkdtemp(prefix=f".{out.name}.old-", dir=out.parent))
        os.rename(out, old / out.name)
    os.rename(tmp, out)
    if old is not None:
        shutil.rmtree(old)


# --- the preparation ----------------------------------------------------------

def _origin_map(o: Options, proj: Projection) -> tuple[float, float] | None:
    if o.origin is None:
        return None
    a, b = o.origin
    if abs(a) <= 90.0 and abs(b) <= 180.0:
        e, n = proj.to_map([a], [b])
        return float(e[0]), float(n[0])
    return a, b


def _median_rho(common, q: slice) -> float:
    vals = np.concatenate([common.rho(m)[:, q][common.tables[m].present[:, q]] for m in (TE, TM)])
    if vals.size == 0:
        vals = np.concatenate([common.rho(m)[common.tables[m].present] for m in (TE, TM)])
    return float(np.median(vals))


def _two_digits(x: float) -> float:
    return float(f"{x:.2g}")


def prepare_sites(sites, problems, edi_dir: Path, out: Path, o: Options, bin_dir: str | None = None) -> Outcome:
    """The whole preparation from read sites (and the reader's refusals)."""
    check_options(o)
    _check_out_dir(out, o.force)
    report = Report(edi_dir, out, len(sites), problems)
    if not sites:
        raise Mt2dError(f"{edi_dir}: no usable EDI file" +
                        "".join(f"\n  {p}" for p in problems))
    names = [s.name for s in sites]
    if len(set(n.upper() for n in names)) != len(names):
        dup = sorted({n for n in names if sum(m.upper() == n.upper() for m in names) > 1})
        raise Mt2dError(f"{edi_dir}: more than one file holds the site {', '.join(dup)}")
    if o.sites:
        sites = [sites[i] for i in selection.by_name(names, o.sites)]
        report.note(f"sites chosen with --sites: {len(sites)} of {len(names)}")

    # Profile.
    proj = Projection.for_sites([s.lat for s in sites], [s.lon for s in sites])
    east, north = proj.to_map([s.lat for s in sites], [s.lon for s in sites])
    prof = fit_profile(east, north, o.azimuth, _origin_map(o, proj))
    dist, off = prof.place(east, north)
    for i, why in selection.coincident(dist, [s.name for s in sites]).items():
        report.drop(sites[i].name, why)
    keep = [i for i in range(len(sites)) if sites[i].name not in report.dropped]
    keep.sort(key=lambda i: dist[i])
    if o.thin is not None:
        chosen = selection.thin(dist[keep], o.thin)
        for j, i in enumerate(keep):
            if j not in chosen:
                report.drop(sites[i].name, f"thinned out (--thin {o.thin})")
        keep = [keep[j] for j in chosen]

    strike = o.strike if o.strike is not None else (prof.azimuth - 90.0) % 180.0
    mean_lat = float(np.mean([sites[i].lat for i in keep]))
    mean_lon = float(np.mean([sites[i].lon for i in keep]))
    strike_edi = strike - proj.true_north_azimuth(mean_lat, mean_lon)
    frames = [in_profile_frame(sites[i], strike_edi) for i in keep]

    # Periods and data.
    max_error = o.max_error / 100.0
    if o.period_list is not None:
        periods = check_given_periods(frames, o.period_list, max_error)
    else:
        periods = choose_periods(frames, o.periods, max_error)
    common = common_data(frames, periods, o.max_gap, max_error)
    useful = [j for j in range(len(keep))
              if common.tables[TE].present[j].any() or common.tables[TM].present[j].any()]
    for j in range(len(keep)):
        if j not in useful:
            report.drop(sites[keep[j]].name, "no usable TE or TM datum at the chosen periods")
    if len(useful) < 2:
        raise Mt2dError(f"{edi_dir}: fewer than two sites with usable data" + report.dropped_text())
    keep = [keep[j] for j in useful]
    common = common_data([frames[j] for j in useful], periods, o.max_gap, max_error)
    floor = o.floor / 100.0
    te, tm = common.mode_data(TE, floor), common.mode_data(TM, floor)
    ty = common.tipper_data(o.tipper_floor)
    dist_k, off_k = dist[keep], off[keep]
    limit = o.max_offset if o.max_offset is not None else 0.1 * length(dist_k)
    report.warnings += offset_warnings([sites[i].name for i in keep], off_k, limit)

    # Model and mesh.
    if o.start_layers is not None:
        start = Layered.parse(o.start_layers)
    else:
        start = Layered.uniform(o.start_rho if o.start_rho is not None
                                else _two_digits(_median_rho(common, slice(None))))
    rho_short = o.rho_background or _median_rho(common, slice(0, 1))
    rho_long = o.rho_background or _median_rho(common, slice(-1, None))
    mesh_opts = MeshOptions(first_fraction=o.first_row, depth_factor=o.padding, side_factor=o.padding,
                            cell_width=o.cell_width)
    mesh = build_mesh(dist_k, periods, rho_short, rho_long, mesh_opts, start.interfaces())
    row_rho = start.row_rho(mesh.dz)
    sizes = Sizes(len(keep), len(periods), mesh.ny, mesh.nz, mesh.kf2d_nodey,
                  mesh.kf2d_nodez + KF2D_AIR_ROWS)
    problems_of_size = exceeded(sizes, o.large)
    if problems_of_size:
        raise Mt2dError("the prepared model would exceed the programs' limits:\n  " +
                        "\n  ".join(problems_of_size))
    plan = plan_rows(mesh, row_rho, skin_depth(rho_long, periods.max()))

    # Files, in a temporary folder renamed at the end.
    kept_names = [sites[i].name for i in keep]
    out.parent.mkdir(parents=True, exist_ok=True)
    tmp = Path(tempfile.mkdtemp(prefix=f".{out.name}.tmp-", dir=out.parent))
    try:
        vq, kf = tmp / "vqn2di", tmp / "kf2d"
        vq.mkdir()
        kf.mkdir()
        vqn2di_files.write_all(vq, mesh, row_rho, start.describe(), periods, te, tm,
                               vqn2di_files.Settings(o.maxit, o.target_rms, o.tau, 1.0, floor))
        title = f"MT2D PREPARE {edi_dir.name}: {len(keep)} SITES, {len(periods)} PERIODS"
        kf2d_files.write_all(kf, mesh, row_rho, periods, kept_names, te, tm, ty, plan,
                             kf2d_files.Settings(maxit=o.maxit, target_rms=o.target_rms, tipper=o.tipper),
                             title.upper())
        receivers = mesh.kf2d_receivers()
        for program, folder, columns in (("vqn2di", vq, mesh.site_columns + 1), ("kf2d", kf, receivers)):
            survey = Survey(program, prof.azimuth, strike, proj.epsg, prof.origin_e, prof.origin_n,
                            mesh.left, [float(t) for t in periods])
            for j, i in enumerate(keep):
                s = sites[i]
                survey.sites.append(SurveySite(s.name, float(dist[i]), float(off[i]), s.lat, s.lon,
                                               float(s.elev), int(columns[j]), j + 1, s.source))
            survey.save(folder)
        report.describe(prof, proj, strike, sites, keep, dist, off, periods, common, floor, o, start,
                        mesh, plan, limit)
        report.commands(out, bin_dir, o.large)
        text = "\n".join(report.lines) + "\n"
        (tmp / "summary.txt").write_text(text)
        for program, folder in (("vqn2di", vq), ("kf2d", kf)):
            (folder / "README.txt").write_text(
                f"{program} inputs made by mt2d prepare from {edi_dir}.\n"
                f"Run: {report.run_command(program, out / program, bin_dir, o.large)}\n\n" + text)
        _publish(tmp, out)
    except BaseException:
        shutil.rmtree(tmp, ignore_errors=True)
        raise
    return Outcome(report.lines, report.warnings)


class Report:
    """The summary of a preparation, line by line."""

    def __init__(self, edi_dir: Path, out: Path, n_read: int, problems):
        self.edi_dir, self.out, self.n_read = edi_dir, out, n_read
        self.problems = list(problems)
        self.dropped: dict[str, str] = {}
        self.notes: list[str] = []
        self.warnings: list[str] = []
        self.lines: list[str] = []

    def note(self, text: str) -> None:
        self.notes.append(text)

    def drop(self, name: str, why: str) -> None:
        self.dropped.setdefault(name, why)

    def dropped_text(self) -> str:
        return "".join(f"\n  {n}: {w}" for n, w in self.dropped.items())

    def describe(self, prof, proj, strike, sites, keep, dist, off, periods, common, floor, o, start,
                 mesh, plan, offset_limit) -> None:
        add = self.lines.append
        add(f"mt2d prepare: {self.edi_dir} -> {self.out}")
        add(f"EDI files: {self.n_read} read, {len(self.problems)} refused")
        for p in self.problems:
            add(f"  refused: {p}")
        self.lines += self.notes
        add(f"Profile: azimuth {prof.azimuth:.1f} deg from grid north (EPSG:{proj.epsg}), "
            f"length {(dist[keep].max() - dist[keep].min()) / 1000:.2f} km, "
            f"distance 0 at E {prof.origin_e:.0f} N {prof.origin_n:.0f}")
        add(f"Strike: {strike:.1f} deg (TE: electric field along strike; TM: across, along the profile)")
        add(f"Sites: {len(keep)} kept, {len(self.dropped)} dropped")
        for i in keep:
            add(f"  {sites[i].name:<12} distance {dist[i] / 1000:9.3f} km  offset {off[i] / 1000:+7.3f} km")
        for name, why in self.dropped.items():
            add(f"  dropped {name}: {why}")
        for w in self.warnings:
            add(f"  warning: {w}")
        add(f"Periods: {len(periods)} from {periods.min():.4g} to {periods.max():.4g} s")
        add("  " + " ".join(f"{t:.4g}" for t in periods))
        add(f"Data (sites x periods = {len(keep)} x {len(periods)} per mode):")
        for mode in (TE, TM, TIPPER):
            counts = common.counts(mode)
            exact, interp = counts.pop("exact", 0), counts.pop("interpolated", 0)
            add(f"  {mode:<6} kept {exact + interp} ({exact} exact, {interp} interpolated), "
                f"missing {sum(counts.values())}")
            for why, n in sorted(counts.items(), key=lambda kv: -kv[1]):
                add(f"         {n:5d} {why}")
        add(f"Errors: floor {100 * floor:g} % of |Z| (apparent resistivity {200 * floor:g} %, "
            f"phase {math.degrees(floor):.2f} deg), tipper floor {o.tipper_floor:g}; "
            f"vqn2di noise floors {200 * floor:g} %")
        add(f"Start model: {start.describe()}")
        add(f"Mesh: vqn2di {mesh.ny} columns x {mesh.nz} rows (limits 160 x 132); "
            f"kf2d {mesh.kf2d_nodey} x {mesh.kf2d_nodez + KF2D_AIR_ROWS} nodes incl. {KF2D_AIR_ROWS} air rows "
            f"(limits 401 x 149)")
        widths = mesh.dy
        add(f"  width {widths.sum() / 1000:.1f} km, core columns {widths[mesh.site_columns].min():.0f}.."
            f"{widths[mesh.site_columns.min():mesh.site_columns.max() + 1].max():.0f} m; "
            f"first row {mesh.dz[0]:.1f} m, bottom {mesh.dz[:-1].sum() / 1000:.1f} km")
        add(f"kf2d parameters: {plan.nprow} generated parameter rows (earth rows {plan.nerp[0]}.."
            f"{plan.nerpend}), {plan.nmed} media, WFAC {plan.wfac:g}; tipper "
            f"{'inverted' if o.tipper else 'written, not inverted'}")
        add(f"Inversion: maxit {o.maxit}, target rms {o.target_rms:g}, vqn2di tau {o.tau:g}")

    @staticmethod
    def run_command(program: str, folder: Path, bin_dir: str | None, large: bool) -> str:
        exe = str(Path(bin_dir) / program) if bin_dir else program
        opt = " --large" if large else ""
        if program == "kf2d":
            return f"{exe}{opt} {folder} {folder}/kf2d.log"
        return f"cd {folder} && {exe}{opt}"

    def commands(self, out: Path, bin_dir: str | None, large: bool) -> None:
        self.lines.append(f"Folders: {out}/vqn2di and {out}/kf2d")
        for program in ("vqn2di", "kf2d"):
            self.lines.append(f"  {program}: {self.run_command(program, out / program, bin_dir, large)}")


def run(args) -> int:
    o = options_from_args(args)
    check_options(o)
    edi_dir, out = Path(args.edi_dir), Path(args.out_dir)
    _check_out_dir(out, o.force)
    if not edi_dir.is_dir():
        raise Mt2dError(f"{edi_dir}: no such folder")
    from mt2d.edi import read_edi_folder
    sites, problems = read_edi_folder(edi_dir)
    outcome = prepare_sites(sites, problems, edi_dir, out, o, os.environ.get("MT2D_BIN"))
    print("\n".join(outcome.lines))
    return 0
