"""The input folder of each run, made by `mt2d prepare` on the client.

The EDI folder is read once.  A profile given by azimuth and corridor
keeps the sites within the corridor of the line of that azimuth (through
the origin when given, else through the sites' centroid).  Every run is a
preparation with the plan's [prepare] options and the run's own profile
and swept values; for kf2d the starting Marquardt factor of i2mtpr is then
set to the run's kf2d_damping.  A member of an ensemble that perturbs the
data is prepared with --perturb of its seed.  The README.txt of a run
names the client's temporary preparation folder PREPARED, so that a run's
inputs are the same bytes whenever and wherever they are made.
"""
from __future__ import annotations

import dataclasses
import tempfile
from pathlib import Path

from mt2d.campaign.plan import Plan, Profile
from mt2d.campaign.runs import Run
from mt2d.campaign.task import pack
from mt2d.errors import Mt2dError
from mt2d.free_format import num
from mt2d.geo import Projection
from mt2d.prepare.command import Options, prepare_sites
from mt2d.profile import fit_profile

PREPARED = "<prepared>"


class Preparer:
    """Prepares runs of one plan; the EDI folder is read on first use."""

    def __init__(self, plan: Plan):
        self.plan = plan
        self._sites = None

    def sites(self):
        if self._sites is None:
            from mt2d.edi.read import read_edi_folder
            self._sites = read_edi_folder(self.plan.edi)
        return self._sites

    def profile_sites(self, profile: Profile) -> list[str]:
        """The names of the profile's sites."""
        if profile.sites is not None:
            return list(profile.sites)
        sites, _ = self.sites()
        if not sites:
            raise Mt2dError(f"{self.plan.edi}: no usable EDI file")
        proj = Projection.for_sites([s.lat for s in sites], [s.lon for s in sites])
        east, north = proj.to_map([s.lat for s in sites], [s.lon for s in sites])
        origin = None
        if profile.origin is not None:
            a, b = profile.origin
            if abs(a) <= 90.0 and abs(b) <= 180.0:
                e, n = proj.to_map([a], [b])
                origin = (float(e[0]), float(n[0]))
            else:
                origin = (a, b)
        _, offset = fit_profile(east, north, profile.azimuth, origin).place(east, north)
        names = [s.name for s, off in zip(sites, offset) if abs(off) <= profile.corridor]
        if len(names) < 2:
            raise Mt2dError(f"{self.plan.path}: profile {profile.name}: {len(names)} site(s) within "
                            f"{profile.corridor:g} m of the line of azimuth {profile.azimuth:g}")
        return names

    def options(self, run: Run) -> Options:
        profile = next(p for p in self.plan.profiles if p.name == run.profile)
        o = Options(**self.plan.prepare)
        o = dataclasses.replace(o, sites=self.profile_sites(profile), maxit=run.iterations,
                                start_rho=run.start_rho)
        if profile.azimuth is not None:
            o = dataclasses.replace(o, azimuth=profile.azimuth, origin=profile.origin)
        if run.tau is not None:
            o = dataclasses.replace(o, tau=run.tau)
        if run.seed is not None and self.plan.ensemble is not None and self.plan.ensemble.perturb:
            o = dataclasses.replace(o, perturb=run.seed)
        return o

    def inputs(self, run: Run) -> bytes:
        """The run's input folder as tar bytes."""
        sites, problems = self.sites()
        with tempfile.TemporaryDirectory(prefix="mt2d-campaign-") as tmp:
            out = Path(tmp) / "prepared"
            try:
                prepare_sites(sites, problems, self.plan.edi, out, self.options(run))
            except Mt2dError as problem:
                raise Mt2dError(f"run {run.name}: prepare: {problem}") from None
            folder = out / run.program
            readme = folder / "README.txt"
            readme.write_text(readme.read_text().replace(str(out), PREPARED))
            if run.program == "kf2d":
                set_marquardt_start(folder / "i2mtpr", run.kf2d_damping)
            return pack(folder)


def set_marquardt_start(path: Path, fmrq: float) -> None:
    """Sets FMRQ, the third number of i2mtpr's second record (DESRMS, DAMP, FMRQ, IOUT)."""
    lines = path.read_text().split("\n")
    words = lines[1].split()
    if len(words) != 4:
        raise Mt2dError(f"{path}: the second record \"{lines[1]}\" is not DESRMS DAMP FMRQ IOUT")
    words[2] = num(fmrq)
    lines[1] = " ".join(words)
    path.write_text("\n".join(lines))
