"""`mt2d prepare EDI_DIR OUT_DIR`: an EDI folder in, a ready-to-run folder
for each program out (OUT_DIR/vqn2di and OUT_DIR/kf2d).

Steps: read the EDI files (a folder with a file that cannot be used is
refused unless --skip-bad leaves such files out); choose sites (--sites,
--thin); project them (UTM), refuse sites that cannot form one profile and
put them on a straight profile; check the options against the survey
(sense); rotate impedances and tippers to the strike (default:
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
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

from mt2d.kf2d import write_inputs as kf2d_files
from mt2d.prepare import perturb, selection, sense, static_shift, strike_choice
from mt2d.prepare.static_shift import DEFAULT_LIMIT as DEFAULT_SHIFT_LIMIT
from mt2d.vqn2di import write_inputs as vqn2di_files
from mt2d.errors import Mt2dError
from mt2d.geo import Projection
from mt2d.impedance import TE, TM, in_profile_frame
from mt2d.kf2d.blocks import BlockOptions, BlockPlan
from mt2d.kf2d.rows import RowPlan
from mt2d.limits import KF2D_AIR_ROWS, Sizes, exceeded
from mt2d.prepare.media import MEDIA_KINDS, Bounds, data_count, fix_unseen, plan_media, resistivity_bounds
from mt2d.mesh import Mesh
from mt2d.prepare.mesh import MeshOptions, build_mesh, skin_depth
from mt2d.folders import FORCE_HELP, check_out_dir, staged
from mt2d.progress import Progress, Quiet
from mt2d.prepare.periods import (DEFAULT_MAX_ERROR, DEFAULT_MAX_GAP, DEFAULT_MAX_TIPPER_ERROR, CommonData,
                                  check_given_periods, error_capped,
                                  choose_periods, common_data, site_reasons, usable_periods)
from mt2d.prepare.report import run_command, summary_lines
from mt2d.vqn2di.run_options import option_words, write_options
from mt2d.profile import Profile, check_one_profile, fit_profile, length, offset_warnings
from mt2d.prepare import topography
from mt2d.prepare.start_model import Layered
from mt2d.survey import Survey, SurveySite


@dataclass
class Options:
    azimuth: float | None = None
    origin: tuple[float, float] | None = None     # lat,lon or easting,northing
    strike: float | None = None
    strike_auto: bool = False                      # --strike auto: the data's strike
    beta_max: float = 3.0                          # degrees; |beta| above it is 3D
    drop_3d: bool = False
    static_shift: str = "none"
    static_window: float | None = None             # m; default 3 median site spacings
    static_shift_limit: float = DEFAULT_SHIFT_LIMIT        # factors outside 1/L .. L are not applied
    shift_penalty: float | None = None             # --static-shift invert: vqn2di's --shift-penalty
    strike_along_profile: bool = False             # a --strike near the azimuth is meant
    periods: int = 20
    period_list: list[float] | None = None
    floor: float = 5.0                             # percent of |Z|
    tipper_floor: float = 0.02
    max_error: float = 100 * DEFAULT_MAX_ERROR     # percent of |Z|
    max_tipper_error: float = DEFAULT_MAX_TIPPER_ERROR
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
    tau_auto: bool = False                         # vqn2di --tau auto, from tau (AUTO_TAU_START for --tau auto)
    target_rms: float = 1.0
    tipper: bool = False
    perturb: int | None = None                     # seed of Gaussian noise of the data's errors
    media: str = "blocks"                          # kf2d's media: blocks or cells
    media_fraction: float = BlockOptions.fraction  # blocks: at most this many media per datum
    block_width: float = BlockOptions.width        # blocks: width / depth between the end sites
    large: bool = False
    force: bool = False
    flat: bool = False                             # keep the flat surface over any relief
    skip_bad: bool = False
    fix_unseen: Path | None = None                # a kf2d run of the same blocks with sensitivity.txt


@dataclass
class Outcome:
    """What a preparation did, for the summary and the tests."""
    lines: list[str] = field(default_factory=list)
    warnings: list[str] = field(default_factory=list)


def register(p: argparse.ArgumentParser) -> None:
    D = Options()
    p.add_argument("edi_dir", help="folder of EDI files (one site each)")
    p.add_argument("out_dir", help="folder to create, with vqn2di/ and kf2d/ inside")
    g = p.add_argument_group("profile and strike (degrees clockwise from grid north)")
    g.add_argument("--azimuth", type=float, help="profile direction, 0..360 (default: fitted, in 0..180)")
    g.add_argument("--origin", help="distance 0 as LAT,LON or EASTING,NORTHING (default: the first site)")
    g.add_argument("--strike", type=strike_choice.strike_value,
                   help="strike, the TE direction, or 'auto' for the data's (default: azimuth - 90)")
    g.add_argument("--beta-max", type=float, default=D.beta_max, metavar="DEG",
                   help="phase tensor skew |beta| above which data are 3D (default %(default)s)")
    g.add_argument("--drop-3d", action="store_true", help="leave out impedances with |beta| above --beta-max")
    g.add_argument("--static-shift", choices=static_shift.METHODS, default=D.static_shift,
                   help="static-shift correction against neighbouring sites (default %(default)s)")
    g.add_argument("--shift-penalty", type=float, metavar="W",
                   help="with --static-shift invert: vqn2di's weight of the factors' closeness to 1 "
                        "(vqn2di's default 3000 when not given)")
    g.add_argument("--static-window", type=float, metavar="M",
                   help="neighbours within this distance along the profile (default: 3 site spacings)")
    g.add_argument("--static-shift-limit", type=float, default=D.static_shift_limit, metavar="L",
                   help="apply only static-shift factors within 1/L .. L (default %(default)g); the others "
                        "are reported and left alone")
    g.add_argument("--strike-along-profile", action="store_true",
                   help="accept a --strike within 20 degrees of the profile azimuth (TE and TM swap roles)")
    g.add_argument("--max-offset", type=float, metavar="M",
                   help="warn about sites farther from the line (default: 10 %% of its length)")
    g = p.add_argument_group("sites and periods")
    g.add_argument("--sites", help="keep only these sites (comma-separated names)")
    g.add_argument("--thin", type=int, metavar="N", help="keep N sites evenly spaced along the profile")
    g.add_argument("--skip-bad", action="store_true",
                   help="leave out EDI files that cannot be used (listed in the summary) instead of refusing")
    g.add_argument("--periods", type=int, default=D.periods, metavar="N",
                   help="number of periods (default %(default)s)")
    g.add_argument("--period-list", help="the periods in seconds, comma-separated")
    g.add_argument("--max-gap", type=float, default=D.max_gap, metavar="DECADES",
                   help="interpolate between data at most this far apart (default %(default)s)")
    g = p.add_argument_group("errors")
    g.add_argument("--floor", type=float, default=D.floor, metavar="PERCENT",
                   help="error floor, percent of |Z| (default %(default)s)")
    g.add_argument("--tipper-floor", type=float, default=D.tipper_floor,
                   help="absolute tipper error floor (default %(default)s)")
    g.add_argument("--max-error", type=float, default=D.max_error, metavar="PERCENT",
                   help="leave out data whose error exceeds this percent of |Z| (default %(default)s)")
    g.add_argument("--max-tipper-error", type=float, default=D.max_tipper_error, metavar="E",
                   help="leave out tipper data whose error exceeds E (absolute; default %(default)s)")
    g = p.add_argument_group("model and mesh")
    g.add_argument("--start-rho", type=float, metavar="OHMM",
                   help="uniform starting resistivity (default: median apparent resistivity)")
    g.add_argument("--start-layers", metavar="RHO:THICK,...,RHO", help="layered starting model (ohm-m, m)")
    g.add_argument("--rho-background", type=float, metavar="OHMM",
                   help="resistivity for the skin depths of the mesh (default: from the data)")
    g.add_argument("--cell-width", type=float, metavar="M",
                   help="core column width (default: median site spacing / 3)")
    g.add_argument("--first-row", type=float, default=D.first_row, metavar="FRACTION",
                   help="first row thickness, as a fraction of the shortest period's skin depth "
                        "(default %(default)s)")
    g.add_argument("--padding", type=float, default=D.padding, metavar="SKIN_DEPTHS",
                   help="depth and side padding, skin depths at the longest period (default %(default)s)")
    g.add_argument("--flat", action="store_true",
                   help="flat surface (default: the sites' elevations make the ground when their "
                        "relief exceeds the first row)")
    g = p.add_argument_group("inversion")
    g.add_argument("--maxit", type=int, default=D.maxit,
                   help="model updates after the start: vqn2di maxit N, kf2d MAXIT N + 1 "
                        "(default %(default)s)")
    g.add_argument("--tau", type=_tau, default=D.tau,
                   help="vqn2di smoothing weight (default %(default)s), or 'auto': vqn2di lowers it from "
                        f"{AUTO_TAU_START:g} during the run until the target rms is reached (its --tau auto)")
    g.add_argument("--target-rms", type=float, default=D.target_rms,
                   help="rms at which both programs stop (default %(default)s)")
    g.add_argument("--tipper", action="store_true",
                   help="both programs invert the tipper too (vqn2di from tipper.dat, run with --tipper)")
    g.add_argument("--perturb", type=int, metavar="SEED",
                   help="add Gaussian noise of their errors to the data (impedance and tipper), drawn "
                        "from SEED: one member of an ensemble of inversions")
    g.add_argument("--media", choices=MEDIA_KINDS, default=D.media,
                   help="kf2d's media: blocks that grow with depth and beyond the end sites, or one per "
                        "mesh column in generated rows (cells) (default %(default)s)")
    g.add_argument("--media-fraction", type=float, default=D.media_fraction, metavar="F",
                   help="blocks: at most F media per datum (default %(default)s)")
    g.add_argument("--block-width", type=float, default=D.block_width, metavar="W",
                   help="blocks: width W times the depth between the end sites (default %(default)s)")
    g.add_argument("--fix-unseen", type=Path, metavar="RUN_DIR",
                   help="blocks: fix at the starting resistivity the blocks that a kf2d run of the same "
                        "blocks (with --sensitivity) says the data do not see")
    g = p.add_argument_group("output")
    g.add_argument("--large", action="store_true",
                   help="accept sizes beyond the programs' standard limits (run them with --large)")
    g.add_argument("--force", action="store_true", help=FORCE_HELP)


def _numbers(text: str, what: str) -> list[float]:
    try:
        return [float(v) for v in text.split(",") if v.strip()]
    except ValueError:
        raise Mt2dError(f"{what} \"{text}\": give numbers separated by commas") from None


AUTO_TAU_START = 100.0     # the largest tau of --tau auto


def _tau(text: str):
    """--tau: a number, or "auto"."""
    if text.strip().lower() == "auto":
        return "auto"
    try:
        return float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"\"{text}\" is neither a number nor auto") from None


def vqn2di_words(o: Options) -> list[str]:
    """The options vqn2di is run with beyond the usual ones."""
    return option_words(o.static_shift == "invert", o.shift_penalty, o.tau_auto)


def options_from_args(args) -> Options:
    o = Options()
    for name in ("azimuth", "strike", "periods", "floor", "tipper_floor", "max_error", "max_tipper_error",
                 "max_gap",
                 "max_offset", "thin", "start_rho", "start_layers", "rho_background", "cell_width",
                 "first_row", "padding", "maxit", "tau", "target_rms", "tipper", "media", "media_fraction",
                 "block_width", "large", "force", "beta_max", "drop_3d", "static_shift", "static_window",
                 "static_shift_limit", "shift_penalty",
                 "flat", "skip_bad", "strike_along_profile", "fix_unseen", "perturb"):
        setattr(o, name, getattr(args, name))
    if o.strike == strike_choice.AUTO:
        o.strike, o.strike_auto = None, True
    if o.tau == "auto":
        o.tau, o.tau_auto = AUTO_TAU_START, True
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
    for name in ("floor", "tipper_floor", "max_error", "max_tipper_error", "max_gap", "max_offset",
                 "rho_background",
                 "cell_width", "first_row", "padding", "tau", "target_rms", "static_window", "shift_penalty",
                 "media_fraction", "block_width"):
        positive(name.replace("_", "-"), getattr(o, name))
    sense.check_errors(o)
    if o.shift_penalty is not None and o.static_shift != "invert":
        raise Mt2dError(f"--shift-penalty {o.shift_penalty:g}: only with --static-shift invert")
    if not (o.static_shift_limit >= 1.0 and math.isfinite(o.static_shift_limit)):
        raise Mt2dError(f"--static-shift-limit {o.static_shift_limit:g}: give a factor of 1 or more")
    if not (0.0 < o.beta_max < 45.0):
        raise Mt2dError(f"--beta-max {o.beta_max:g}: give an angle between 0 and 45 degrees")
    if o.periods < 1:
        raise Mt2dError(f"--periods {o.periods}: at least one period is needed")
    if not (0 <= o.maxit <= 98):
        raise Mt2dError(f"--maxit {o.maxit}: give 0..98 iterations (kf2d evaluates up to 99 models)")
    if o.perturb is not None and not 0 <= o.perturb < 2 ** 63:
        raise Mt2dError(f"--perturb {o.perturb}: give a seed of 0 or more")
    if o.start_rho is not None and o.start_layers is not None:
        raise Mt2dError("give either --start-rho or --start-layers")


# --- the preparation ----------------------------------------------------------

def _origin_map(o: Options, proj: Projection) -> tuple[float, float] | None:
    """--origin in map coordinates: LAT,LON when both fit, else EASTING,NORTHING."""
    if o.origin is None:
        return None
    a, b = o.origin
    if abs(a) <= 90.0 and abs(b) <= 180.0:
        e, n = proj.to_map([a], [b])
        return float(e[0]), float(n[0])
    return a, b


def _median_rho(common, q: slice) -> float:
    """Median apparent resistivity of both modes at the periods q (all
    periods when none is present there)."""
    vals = np.concatenate([common.rho(m)[:, q][common.tables[m].present[:, q]] for m in (TE, TM)])
    if vals.size == 0:
        vals = np.concatenate([common.rho(m)[common.tables[m].present] for m in (TE, TM)])
    return float(np.median(vals))


@dataclass
class Prepared:
    """Everything a preparation decided, for the files and the summary."""
    edi_dir: Path
    out: Path
    options: Options
    n_read: int
    problems: list
    left_out: list = field(default_factory=list)              # files not named *.edi
    dropped: dict[str, str] = field(default_factory=dict)    # site -> why
    notes: list[str] = field(default_factory=list)
    warnings: list[str] = field(default_factory=list)
    proj: Projection | None = None
    prof: Profile | None = None
    strike: float = 0.0
    rotation: float = 0.0                                    # the strike as a geographic angle
    sites: list = field(default_factory=list)                # kept, by distance
    dist: np.ndarray | None = None
    off: np.ndarray | None = None
    offset_limit: float = 0.0
    periods: np.ndarray | None = None
    common: CommonData | None = None
    start: Layered | None = None
    mesh: Mesh | None = None
    row_rho: np.ndarray | None = None
    plan: RowPlan | BlockPlan | None = None
    bounds: Bounds | None = None
    media_notes: list[str] = field(default_factory=list)
    data_strike: object = None                               # the data's strike (mt2d.analysis.strike)
    strike_notes: list[str] = field(default_factory=list)
    shift_notes: list[str] = field(default_factory=list)
    unshifted: dict | None = None                            # mode -> apparent resistivity before the shift
    shift_factors: dict | None = None                        # mode -> factor estimated per site
    shift_applied: dict | None = None                        # mode -> factor applied (1 where not)
    site_shifts: list | None = None                          # per site, survey.json's static_shift
    thinned: list = field(default_factory=list)              # (site, distance) of the sites --thin left out
    shaped: topography.Shaped | None = None
    capped: dict | None = None                               # mode -> {site: file data above the error cap}

    def drop(self, name: str, why: str) -> None:
        self.dropped.setdefault(name, why)

    @property
    def floor(self) -> float:
        return self.options.floor / 100.0


def _place_sites(p: Prepared, sites) -> None:
    """Projection, profile, and the sites kept on it (by distance)."""
    o = p.options
    p.proj = Projection.for_sites([s.lat for s in sites], [s.lon for s in sites])
    east, north = p.proj.to_map([s.lat for s in sites], [s.lon for s in sites])
    p.prof = fit_profile(east, north, o.azimuth, _origin_map(o, p.proj))
    dist, off = p.prof.place(east, north)
    check_one_profile([s.name for s in sites], dist, off)
    sense.check_strike(o, p.prof.azimuth)
    for i, why in selection.coincident(dist, [s.name for s in sites]).items():
        p.drop(sites[i].name, why)
    keep = sorted((i for i in range(len(sites)) if sites[i].name not in p.dropped), key=lambda i: dist[i])
    if o.thin is not None:
        chosen = selection.thin(dist[keep], o.thin)
        for j, i in enumerate(keep):
            if j not in chosen:
                p.drop(sites[i].name, f"thinned out (--thin {o.thin})")
                p.thinned.append((sites[i], float(dist[i])))
        keep = [keep[j] for j in chosen]
    p.sites, p.dist, p.off = [sites[i] for i in keep], dist[keep], off[keep]
    p.strike = strike_axis(strike_choice.chosen(p), p.prof.azimuth)


def strike_axis(strike: float, azimuth: float) -> float:
    """The direction x' of the strike, of the two along its line, for which
    y' = x' + 90 degrees runs with the profile (towards larger distances, the
    programs' +y): the tipper Ty' then has the sign the programs expect.
    The impedances do not depend on the choice."""
    if math.cos(math.radians(strike + 90.0 - azimuth)) < 0.0:
        strike += 180.0
    return strike % 360.0


def _take_data(p: Prepared) -> None:
    """Rotation to the strike, the common periods, every site's data there;
    sites left without a TE or TM datum are dropped."""
    o = p.options
    # The files' frame is geographic (x north): turn the grid strike into it.
    lat, lon = float(np.mean([s.lat for s in p.sites])), float(np.mean([s.lon for s in p.sites]))
    p.rotation = p.strike - p.proj.true_north_azimuth(lat, lon)
    frames = [in_profile_frame(s, p.rotation) for s in p.sites]
    max_error = o.max_error / 100.0
    if o.period_list is not None:
        p.periods = check_given_periods(frames, o.period_list, max_error)
    else:
        p.periods = choose_periods(frames, o.periods, max_error)
    common = common_data(frames, p.periods, o.max_gap, max_error, o.max_tipper_error)
    useful = [j for j in range(len(frames))
              if common.tables[TE].present[j].any() or common.tables[TM].present[j].any()]
    for j in sorted(set(range(len(frames))) - set(useful)):
        p.drop(p.sites[j].name, "no usable TE or TM datum at the chosen periods" +
               (f" ({site_reasons(frames[j], max_error)})" if not usable_periods(frames[j], max_error).size
                else ""))
    if len(useful) < 2:
        raise Mt2dError(f"{p.edi_dir}: fewer than two sites with usable data" +
                        "".join(f"\n  {n}: {w}" for n, w in p.dropped.items()))
    p.sites = [p.sites[j] for j in useful]
    p.capped = error_capped([frames[j] for j in useful], p.periods, max_error, o.max_tipper_error)
    p.dist, p.off = p.dist[useful], p.off[useful]
    p.common = common_data([frames[j] for j in useful], p.periods, o.max_gap, max_error, o.max_tipper_error)
    p.offset_limit = o.max_offset if o.max_offset is not None else 0.1 * length(p.dist)
    p.warnings += offset_warnings([s.name for s in p.sites], p.off, p.offset_limit)


def _build_model(p: Prepared) -> None:
    """Starting model, mesh, the limits, and kf2d's parameter rows."""
    o = p.options
    if o.start_layers is not None:
        p.start = Layered.parse(o.start_layers)
    else:
        median = _median_rho(p.common, slice(None))
        p.start = Layered.uniform(o.start_rho if o.start_rho is not None else float(f"{median:.2g}"))
    rho_short = o.rho_background or _median_rho(p.common, slice(0, 1))
    rho_long = o.rho_background or _median_rho(p.common, slice(-1, None))
    mesh_opts = MeshOptions(first_fraction=o.first_row, depth_factor=o.padding, side_factor=o.padding,
                            cell_width=o.cell_width)
    p.mesh = build_mesh(p.dist, p.periods, rho_short, rho_long, mesh_opts, p.start.interfaces())
    too_wide = sense.check_extent(o, p.mesh.dy.sum(), p.mesh.dz.sum(), length(p.dist), p.periods.max(),
                                  rho_long, p.mesh.dz[0])
    p.warnings += [too_wide] if too_wide else []
    p.row_rho = p.start.row_rho(p.mesh.dz)
    p.shaped = topography.shape(p.mesh, p.dist, [s.elev for s in p.sites], p.start.rho_at, o.flat)
    if p.shaped.surface.on:
        p.mesh, p.row_rho = p.shaped.mesh, p.shaped.cells
    sizes = Sizes(len(p.sites), len(p.periods), p.mesh.ny, p.mesh.nz, p.mesh.kf2d_nodey,
                  p.mesh.kf2d_nodez + KF2D_AIR_ROWS)
    too_big = exceeded(sizes, o.large)
    if too_big:
        raise Mt2dError("the prepared model would exceed the programs' limits:\n  " + "\n  ".join(too_big))
    core = skin_depth(rho_long, p.periods.max())
    relief = p.shaped.surface.on
    p.plan = plan_media(o.media, p.mesh, p.shaped.row_keys if relief else p.row_rho,
                        core + p.shaped.band_depth if relief else core,
                        data_count(p.common, o.tipper), BlockOptions(o.block_width, fraction=o.media_fraction),
                        skin_depth(rho_short, p.periods.min()))
    p.bounds = resistivity_bounds(p.common, p.start.rho)
    if o.fix_unseen is not None:
        p.media_notes.append(fix_unseen(p.plan, o.fix_unseen))


def _write(p: Prepared, folder: Path, bin_dir: str | None) -> list[str]:
    """Both programs' folders and the summary, into `folder`."""
    o = p.options
    vq, kf = folder / "vqn2di", folder / "kf2d"
    vq.mkdir()
    kf.mkdir()
    te, tm = p.common.mode_data(TE, p.floor), p.common.mode_data(TM, p.floor)
    tipper = p.common.tipper_data(o.tipper_floor)
    if o.perturb is not None:
        te, tm, tipper = perturb.perturbed(te, tm, tipper, o.perturb)
        p.notes.append(perturb.note(o.perturb))
    vqn2di_files.write_all(vq, p.mesh, p.row_rho, p.start.describe(), p.periods, te, tm,
                           vqn2di_files.Settings(o.maxit, o.target_rms, o.tau, 1.0, p.floor),
                           tipper if o.tipper else None, o.tipper_floor, [s.name for s in p.sites])
    write_options(vq, vqn2di_words(o))
    title = f"MT2D PREPARE {p.edi_dir.name}: {len(p.sites)} SITES, {len(p.periods)} PERIODS".upper()
    kf2d_files.write_all(kf, p.mesh, p.row_rho, p.periods, [s.name for s in p.sites], te, tm, tipper, p.plan,
                         kf2d_files.Settings(maxit=o.maxit, target_rms=o.target_rms, tipper=o.tipper,
                                             rho_min=p.bounds.low, rho_max=p.bounds.high), title)
    columns = {"vqn2di": p.mesh.site_columns + 1, "kf2d": p.mesh.kf2d_receivers()}
    for program, where in (("vqn2di", vq), ("kf2d", kf)):
        survey = Survey(program, p.prof.azimuth, p.strike, p.proj.epsg, p.prof.origin_e, p.prof.origin_n,
                        p.mesh.left, [float(t) for t in p.periods], rotation=p.rotation,
                        model_top_elevation=p.shaped.surface.top if p.shaped.surface.on else None)
        for j, s in enumerate(p.sites):
            survey.sites.append(SurveySite(s.name, float(p.dist[j]), float(p.off[j]), s.lat, s.lon,
                                           float(s.elev), int(columns[program][j]), j + 1, s.source,
                                           p.common.interpolated(j),
                                           p.site_shifts[j] if p.site_shifts else {}))
        survey.save(where)
    lines = summary_lines(p, bin_dir)
    text = "\n".join(lines) + "\n"
    (folder / "summary.txt").write_text(text)
    for program, where in (("vqn2di", vq), ("kf2d", kf)):
        (where / "README.txt").write_text(
            f"{program} inputs made by mt2d prepare from {p.edi_dir}.\n"
            f"Run: {run_command(program, p.out / program, bin_dir, o.large, o.tipper, vqn2di_words(o))}\n\n"
            + text)
    return lines


def prepare_sites(sites, problems, edi_dir: Path, out: Path, o: Options,
                  bin_dir: str | None = None, left_out=(), progress: Progress | None = None) -> Outcome:
    """The whole preparation from read sites (and the reader's refusals and
    the files it left out for their extension)."""
    progress = progress or Quiet()
    check_options(o)
    check_out_dir(out, o.force, inputs=[edi_dir])
    if not sites:
        raise Mt2dError(f"{edi_dir}: no usable EDI file" + "".join(f"\n  {p}" for p in problems))
    if problems and not o.skip_bad:
        raise Mt2dError(f"{edi_dir}: {len(problems)} of {len(sites) + len(problems)} EDI files cannot be "
                        "used (--skip-bad leaves them out):" + "".join(f"\n  {p}" for p in problems))
    p = Prepared(Path(edi_dir), Path(out), o, len(sites), list(problems), [Path(f).name for f in left_out])
    names = [s.name for s in sites]
    dup = sorted({n for n in names if sum(m.upper() == n.upper() for m in names) > 1})
    if dup:
        raise Mt2dError(f"{edi_dir}: more than one file holds the site {', '.join(dup)}")
    if o.sites:
        sites = [sites[i] for i in selection.by_name(names, o.sites)]
        p.notes.append(f"sites chosen with --sites: {len(sites)} of {len(names)}")
    progress.stage(f"strike and dimensionality of {len(sites)} sites")
    p.data_strike = strike_choice.analyse(p, sites)
    sites = strike_choice.without_3d(p, sites)
    progress.stage("the profile and the sites on it")
    _place_sites(p, sites)
    progress.stage(f"{len(p.sites)} sites: impedances turned to the strike, the common periods and the data there")
    _take_data(p)
    strike_choice.report(p)
    strike_choice.dimensionality(p)
    static_shift.apply(p)
    progress.stage(f"the mesh and kf2d's media ({o.media}) for {len(p.sites)} sites and {len(p.periods)} periods")
    _build_model(p)
    progress.stage(f"writing both programs' folders into {out}")
    with staged(out, "prepare") as tmp:
        lines = _write(p, tmp, bin_dir)
        static_shift.pictures(p, tmp)
    return Outcome(lines, p.warnings)


def run(args) -> int:
    o = options_from_args(args)
    check_options(o)
    edi_dir, out = Path(args.edi_dir), Path(args.out_dir)
    check_out_dir(out, o.force, inputs=[edi_dir])
    if not edi_dir.is_dir():
        raise Mt2dError(f"{edi_dir}: no such folder")
    from mt2d.edi.read import left_out, read_edi_folder
    progress = Progress("mt2d prepare")
    progress.stage(f"reading the EDI files of {edi_dir}")
    sites, problems = read_edi_folder(edi_dir)
    outcome = prepare_sites(sites, problems, edi_dir, out, o, os.environ.get("MT2D_BIN"), left_out(edi_dir),
                            progress)
    print("\n".join(outcome.lines))
    return 0
