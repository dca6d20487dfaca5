"""`mt2d strike EDI_DIR`: dimensionality, strike and induction arrows of a
survey, as strike.json, a console summary and pictures (PNG and SVG):
site_map (sites, profile, strike, real induction arrows), pt_beta and
pt_phimin (phase tensor ellipse pseudo-sections) and rose (rose diagrams
per period decade).  The output folder is written whole or not at all and
never lies inside the EDI folder."""
from __future__ import annotations

import argparse
import math
from pathlib import Path

from mt2d.analysis import results
from mt2d.analysis.placement import place
from mt2d.analysis.strike import DEFAULT_BETA_MAX, analyse_survey
from mt2d.errors import Mt2dError
from mt2d.folders import FORCE_HELP, check_out_dir, staged
from mt2d.progress import Progress


def register(p: argparse.ArgumentParser) -> None:
    p.add_argument("edi_dir", help="folder of EDI files (one site each)")
    p.add_argument("--out", default="strike", help="folder to write (default ./strike)")
    p.add_argument("--azimuth", type=float,
                   help="profile direction, degrees clockwise from grid north (default: fitted)")
    p.add_argument("--beta-max", type=float, default=DEFAULT_BETA_MAX, metavar="DEG",
                   help="data with |beta| above this are three-dimensional (default %(default)s)")
    p.add_argument("--map-periods", metavar="T,...",
                   help="periods (s) of the map panels (default: up to four, in the middle of decades)")
    p.add_argument("--force", action="store_true", help=FORCE_HELP)


def check_beta_max(v: float, option: str = "--beta-max") -> None:
    if not (0.0 < v < 45.0):
        raise Mt2dError(f"{option} {v:g}: give an angle between 0 and 45 degrees")


def _map_periods(text: str | None) -> list[float] | None:
    if text is None:
        return None
    try:
        values = [float(v) for v in text.split(",") if v.strip()]
    except ValueError:
        raise Mt2dError(f"--map-periods \"{text}\": give periods in seconds separated by commas") from None
    if not values or not all(v > 0.0 and math.isfinite(v) for v in values):
        raise Mt2dError(f"--map-periods \"{text}\": give positive periods in seconds")
    return values


def run(args) -> int:
    from mt2d.edi.read import read_edi_folder
    from mt2d.plots.pt_section import pt_section_figure
    from mt2d.plots.rose import rose_figure
    from mt2d.plots.strike_map import default_periods, site_map_figure
    from mt2d.plots.style import save_each

    edi_dir, out = Path(args.edi_dir), Path(args.out)
    check_beta_max(args.beta_max)
    periods = _map_periods(args.map_periods)
    if args.azimuth is not None and not (0.0 <= args.azimuth < 360.0):
        raise Mt2dError(f"--azimuth {args.azimuth:g}: an angle must lie in 0..360 degrees")
    if not edi_dir.is_dir():
        raise Mt2dError(f"{edi_dir}: no such folder")
    if out.resolve() == edi_dir.resolve() or edi_dir.resolve() in out.resolve().parents:
        raise Mt2dError(f"--out {out}: lies inside the EDI folder {edi_dir}; choose another folder")
    check_out_dir(out, args.force, inputs=[edi_dir])
    progress = Progress("mt2d strike")
    progress.stage(f"reading the EDI files of {edi_dir}")
    sites, problems = read_edi_folder(edi_dir)
    if len(sites) < 2:
        raise Mt2dError(f"{edi_dir}: fewer than two readable EDI files" + "".join(f"\n  {p}" for p in problems))
    progress.stage(f"phase tensors, strikes and induction arrows of {len(sites)} sites")
    survey = analyse_survey(sites, args.beta_max)
    where = place([s.lat for s in sites], [s.lon for s in sites], args.azimuth)
    header = {"edi_dir": str(edi_dir), "epsg": where.proj.epsg,
              "north_grid_azimuth": round(where.north_grid, 4),
              "profile": {"azimuth_grid": round(where.profile.azimuth, 3),
                          "azimuth": round(where.profile_geographic, 3),
                          "origin_e": round(where.profile.origin_e, 1),
                          "origin_n": round(where.profile.origin_n, 1)},
              "refused": [str(p) for p in problems]}
    result = results.result_dict(survey, header, [where.site_dict(j) for j in range(len(sites))])
    name = edi_dir.resolve().name
    map_periods = periods or default_periods(survey)
    pictures = [("site_map", lambda: site_map_figure(survey, where, map_periods,
                                                     f"{name}: sites, strike and induction arrows")),
                ("pt_beta", lambda: pt_section_figure(survey, where, "beta", f"{name}: phase tensors")),
                ("pt_phimin", lambda: pt_section_figure(survey, where, "phi_min", f"{name}: phase tensors")),
                ("rose", lambda: rose_figure(survey, f"{name}: strike per period decade",
                                             where.profile_geographic))]
    with staged(out, "strike") as tmp:
        results.write_json(tmp / "strike.json", result)
        save_each(pictures, tmp, progress=progress)
    head = [f"mt2d strike: {edi_dir} -> {out}: {len(sites)} sites, {len(problems)} files refused",
            f"Profile: azimuth {where.profile_geographic:.1f} deg from geographic north "
            f"({where.profile.azimuth:.1f} from grid north, EPSG:{where.proj.epsg})"]
    head += [f"  refused: {p}" for p in problems]
    lines = results.summary_lines(survey, head)
    lines.append(f"Written: {out}/strike.json; pictures site_map, pt_beta, pt_phimin, rose (.png, .svg); "
                 "arrows: Parkinson (towards conductors)")
    print("\n".join(lines))
    return 0
