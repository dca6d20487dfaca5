"""The input files of kf2d, in its conventions.

  in2dmt   the model deck: both modes (IDX = 1), inversion (NEXEC = 2),
           the common mesh with every site column split in two and the
           receiver on the node between the halves, NREF = 1 (Y = 0 at the
           mesh's left edge), the starting model by resistivity codes, air
           (code 0) above the ground over topography
  i2mtpr   inversion control with listed blocks (IGEN = 0, blocks.py) or
           generated parameter rows (IGEN = 1, rows.py), every station inverted, TE and TM apparent resistivity and
           phase inverted (the tipper too when asked)
  datinmt  one block per receiver, every block with the same frequencies

kf2d works with exp(+iwt), the EDI convention.  Its TM phase is that of
-Zyx (45 degrees over a uniform earth) and it adds 180 degrees to the TM
phase it reads, so the file holds the first-quadrant TM phase minus 180.
Apparent resistivity errors are errors of log10(rho), phase errors are in
degrees, and one tipper error serves both parts.  A missing datum is
written as a positive placeholder with an error of MISSING_ERROR, above
every ERRMAX, so that kf2d lists it but leaves it out of the misfit.
"""
from __future__ import annotations

import math
from dataclasses import dataclass
from pathlib import Path

import numpy as np

from mt2d.errors import Mt2dError
from mt2d.free_format import num, records
from mt2d.impedance import ModeData, TipperData, rho_relative_error
from mt2d.kf2d.blocks import BlockPlan
from mt2d.kf2d.rows import RowPlan, deck_km
from mt2d.prepare.mesh import Mesh

DECK, CONTROL, DATA = "in2dmt", "i2mtpr", "datinmt"
CODES = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
MAX_RES = 60                      # code 61 (Z) is sea water
ERRMAX = (10.0, 1000.0, 10.0, 1000.0, 10.0, 10.0)
MISSING_ERROR = 99999.0


@dataclass(frozen=True)
class Settings:
    maxit: int = 20               # model updates: kf2d evaluates up to maxit + 1 models (MAXIT)
    target_rms: float = 1.0
    damp: float = 0.01
    fmrq: float = 0.05
    rho_min: float = 0.1
    rho_max: float = 100000.0
    tipper: bool = False          # invert the tipper too


def deck_lines(mesh: Mesh, cells, periods, title: str) -> list[str]:
    """The deck with the resistivity cells[j, i] in row j of column i of the
    common mesh (a row_rho[j] for every column when given one value per
    row); NaN cells are air (code 0) above the ground."""
    cells = mesh.cell_table(cells)
    air = np.isnan(cells)
    table = sorted(set(cells[~air].tolist()))
    if len(table) > MAX_RES:
        raise Mt2dError(f"the starting model has {len(table)} resistivities; "
                        f"a kf2d deck holds at most {MAX_RES}")
    widths = mesh.kf2d_widths()
    nodey = len(widths) + 1
    receivers = [int(r) for r in mesh.kf2d_receivers()]
    # The data blocks follow the receivers: both go along the profile.
    if receivers != sorted(receivers):
        raise Mt2dError("the sites must be in the order of their distances along the profile")
    lines = [title[:80]]
    lines.append(f"1 {nodey} {mesh.kf2d_nodez} {len(table)} {len(periods)} 2")
    lines += records(num(r) for r in table)
    lines += records(num(1.0 / t) for t in periods)
    lines += records(deck_km(w) for w in widths)
    lines += records(deck_km(t) for t in mesh.dz)
    lines += records(str(v) for v in [len(receivers)] + receivers + [1])
    code = {r: CODES[k + 1] for k, r in enumerate(table)}
    split = set(int(c) for c in mesh.site_columns)
    element_cols = [i for i in range(mesh.ny) for _ in range(2 if i in split else 1)]
    for row in cells:
        text = "".join(CODES[0] if math.isnan(row[i]) else code[row[i]] for i in element_cols)
        lines += [text] * 4
    return lines


def control_lines(plan: RowPlan | BlockPlan, nstations: int, nfreq: int, settings: Settings) -> list[str]:
    t = 1 if settings.tipper else 0
    lines = [f"{settings.maxit + 1} {plan.nprow} 0 {plan.igen}",
             f"{num(settings.target_rms)} {num(settings.damp)} {num(settings.fmrq)} 3",
             f"1 1 1 1 {t} {t}",
             " ".join(num(e) for e in ERRMAX),
             f"1 {nfreq} {num(settings.rho_min)} {num(settings.rho_max)} {num(plan.wfac)}",
             " ".join(str(v) for v in [nstations] + list(range(1, nstations + 1)))]
    return lines + plan.control_records()


def _rho_pair(data: ModeData, s: int, q: int, placeholder: float) -> tuple[float, float]:
    if data.present[s, q]:
        return data.rho[s, q], float(rho_relative_error(data.rel[s, q])) / math.log(10.0)
    return placeholder, MISSING_ERROR


def _phase_pair(data: ModeData, s: int, q: int, shift: float) -> tuple[float, float]:
    if data.present[s, q]:
        return data.phase[s, q] + shift, math.degrees(data.rel[s, q])
    return 45.0 + shift, MISSING_ERROR


def data_lines(names, periods, te: ModeData, tm: ModeData, ty: TipperData) -> list[str]:
    """datinmt: one block per site, every block with all periods."""
    placeholder = {}
    for mode, d in (("TE", te), ("TM", tm)):
        good = d.rho[d.present]
        placeholder[mode] = float(np.median(good)) if good.size else 100.0
    lines = [str(len(names))]
    for s, name in enumerate(names):
        lines += [f"{name[:12]:<12}", str(s + 1), str(len(periods))]
        for q, t in enumerate(periods):
            rxy, srxy = _rho_pair(te, s, q, placeholder["TE"])
            ryx, sryx = _rho_pair(tm, s, q, placeholder["TM"])
            pxy, spxy = _phase_pair(te, s, q, 0.0)
            pyx, spyx = _phase_pair(tm, s, q, -180.0)
            if ty.present[s, q]:
                k, sk = ty.value[s, q], ty.sigma[s, q]
            else:
                k, sk = 0.0, MISSING_ERROR
            lines += [f"0. 0. {num(rxy)} {num(srxy)} {num(t)}",
                      f"{num(ryx)} {num(sryx)} 0. 0.",
                      f"0. 0. {num(pxy)} {num(spxy)}",
                      f"{num(pyx)} {num(spyx)} 0. 0.",
                      f"0. 0. 0. {num(np.real(k))} {num(np.imag(k))} {num(sk)}"]
    return lines


def write_all(folder: Path, mesh: Mesh, cells, periods, names, te: ModeData, tm: ModeData,
              ty: TipperData, plan: RowPlan | BlockPlan, settings: Settings, title: str) -> list[str]:
    folder = Path(folder)
    files = {
        DECK: deck_lines(mesh, cells, periods, title),
        CONTROL: control_lines(plan, len(names), len(periods), settings),
        DATA: data_lines(names, periods, te, tm, ty),
    }
    for name, lines in files.items():
        (folder / name).write_text("\n".join(lines) + "\n")
    return list(files)
