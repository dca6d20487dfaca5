"""The members' responses at each site as a band over the data.

Per site, component and period: the 16th, 50th and 84th percentiles of
the members' computed responses (apparent resistivities as log10, then
back), all in kf2d's exp(+iwt) convention (mt2d.runs.convention), over
the observed data the members' noise was added to: the unperturbed data
files of the ensemble (DATA_FILES, made by the same preparation without
--perturb), read by the program's own reader.
"""
from __future__ import annotations

import shutil
import tempfile
import warnings
from dataclasses import dataclass
from pathlib import Path

import numpy as np

from mt2d.runs.convention import SHOWN, in_convention
from mt2d.runs.common import COMPONENTS, RHO_COMPONENTS, SiteResponses
from mt2d.vqn2di.params import TE_FILE, TM_FILE
from mt2d.vqn2di.tipper import TIPPER_FILE

DATA_FILES = {"vqn2di": (TE_FILE, TM_FILE, TIPPER_FILE), "kf2d": ("datinmt",)}
BAND = (16.0, 50.0, 84.0)


@dataclass
class SiteBand:
    name: str
    x: float                              # m along the profile
    period: np.ndarray                    # (np,) s
    observed: dict[str, np.ndarray]       # unperturbed data, SHOWN convention
    error: dict[str, np.ndarray]
    used: dict[str, np.ndarray]
    low: dict[str, np.ndarray]            # 16th percentile of the members' responses
    median: dict[str, np.ndarray]
    high: dict[str, np.ndarray]           # 84th
    count: dict[str, np.ndarray]          # per period, how many members have a value


def shown(run) -> list[SiteResponses]:
    """A run's last responses in the SHOWN convention."""
    return in_convention(run.responses(), run.time_factor, SHOWN)


def keep_data(program: str, folder: Path, into: Path) -> None:
    """Copies the program's data files of a prepared folder into `into`."""
    into.mkdir(parents=True, exist_ok=True)
    for name in DATA_FILES[program]:
        if (folder / name).is_file():
            shutil.copyfile(folder / name, into / name)


def observed_responses(member_folder: Path, data_dir: Path | None) -> list[SiteResponses]:
    """The responses of a member's folder with its data files replaced by
    those in data_dir (the unperturbed data), SHOWN convention; the
    member's own when data_dir is None."""
    from mt2d.runs import open_run
    if data_dir is None:
        return shown(open_run(member_folder))
    with tempfile.TemporaryDirectory(prefix="mt2d-observed-") as tmp:
        copy = Path(tmp) / "run"
        shutil.copytree(member_folder, copy)
        for path in Path(data_dir).iterdir():
            shutil.copyfile(path, copy / path.name)
        return shown(open_run(copy))


def _percentiles(stack: np.ndarray, comp: str) -> tuple[np.ndarray, np.ndarray, np.ndarray]:
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)         # periods without a computed value
        if comp in RHO_COMPONENTS:
            with np.errstate(divide="ignore", invalid="ignore"):
                logs = np.log10(np.where(stack > 0, stack, np.nan))
            return tuple(10.0 ** v for v in np.nanpercentile(logs, BAND, axis=0))
        return tuple(np.nanpercentile(stack, BAND, axis=0))


def response_bands(members: list[list[SiteResponses]], observed: list[SiteResponses]) -> list[SiteBand]:
    """The band of every site of `observed` over the members' responses
    (one or more lists of sites like it: the members share sites and
    periods, see check_alike)."""
    out = []
    for k, site in enumerate(observed):
        low, median, high, count = {}, {}, {}, {}
        for comp in COMPONENTS:
            stack = np.array([m[k].computed[comp] for m in members])
            count[comp] = np.isfinite(stack).sum(axis=0)
            low[comp], median[comp], high[comp] = _percentiles(stack, comp)
        out.append(SiteBand(site.name, site.x, site.period, site.observed, site.error, site.used, low, median,
                            high, count))
    return out


def check_alike(members: list[list[SiteResponses]], names: list[str]) -> None:
    """Members must share sites and periods (one preparation)."""
    from mt2d.errors import Mt2dError
    first = members[0]
    for m, name in zip(members[1:], names[1:]):
        if [s.name for s in m] != [s.name for s in first] or any(
                len(a.period) != len(b.period) or not np.allclose(a.period, b.period) for a, b in zip(m, first)):
            raise Mt2dError(f"{name}: its sites or periods differ from those of {names[0]}")
