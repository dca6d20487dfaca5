"""Small run folders of both programs over a model of known bodies, run once
per test session: a 1 ohm-m block in 100 ohm-m, with topography and sea
for kf2d, and the pixel reading the picture tests share."""
from __future__ import annotations

import shutil
import subprocess
from pathlib import Path

import numpy as np
import pytest

# --- vqn2di -------------------------------------------------------------
V_DY = [20000, 10000, 5000, 2000] + [1000] * 16 + [2000, 5000, 10000, 20000]
V_DZ = [100, 150, 200, 250, 300, 400, 500, 700, 1000, 1500, 2000, 3000, 5000, 8000, 12000, 20000]
V_BLOCK_COLS = range(11, 15)       # 1-based model columns of the block
V_BLOCK_ROWS = range(5, 9)         # 1-based earth rows (700 .. 2600 m deep)
V_SITE_COLS = list(range(6, 20, 2))
V_PERIODS = [0.1, 1.0, 10.0, 100.0]


def vqn2di_log10_model(itop=None) -> np.ndarray:
    ny, nz = len(V_DY), len(V_DZ)
    m = np.full((nz, ny), 2.0)
    for j in V_BLOCK_ROWS:
        for i in V_BLOCK_COLS:
            m[j - 1, i - 1] = 0.0
    return m


def write_vqn2di_model(path: Path, log10: np.ndarray, itop: list[int], blocks: bool = False) -> None:
    nz, ny = log10.shape
    lines = [f"{ny} {nz}", " ".join(map(str, V_DY)), " ".join(map(str, V_DZ))]
    if blocks:
        table = sorted(set(np.round(log10.ravel(), 6)))
        lines.append("0")
        for j in range(nz):
            lines.append(" ".join(str(table.index(round(v, 6))) for v in log10[j]))
        values = [10 ** v for v in table] + [1.0] * (18 - len(table))
        lines.append(" ".join(f"{v:g}" for v in values))
    else:
        lines.append("1")
        for first in range(0, ny, 15):
            for j in range(nz):
                lines.append(" ".join(f"{v:.3f}" for v in log10[j, first:first + 15]))
    lines += ["comment 1", "comment 2", "comment 3", " ".join(map(str, itop))]
    path.write_text("\n".join(lines) + "\n")


def write_vqn2di_data(path: Path, per_site: list[list[tuple[float, float, float]]]) -> None:
    """per_site: for each site its (period, rho, phase) records; errors 5 % and 0.025 rad."""
    lines = [str(len(per_site))]
    for recs in per_site:
        lines.append(f"{len(recs)} 1.0")
        lines += [f"{t:g} ({rho:.6g},{ph:.6g}) 0.05 0.025" for t, rho, ph in recs]
    path.write_text("\n".join(lines) + "\n")


def write_vqn2di_params(folder: Path, model: str, ny: int, nsites: int) -> None:
    mapping = [] if nsites == ny else [str(c) for c in V_SITE_COLS] * 2
    lines = ["b", model, "0", "tm.dat", "te.dat", "1.0", "1.0", "1.0", "5.", "5.", "n", "l"] + mapping
    (folder / "vqn2di_params").write_text("\n".join(lines) + "\n")


def run_program(bin_dir: Path, program: str, folder: Path) -> None:
    r = subprocess.run([str(bin_dir / program)], cwd=folder, capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, f"{program} failed in {folder}:\n{r.stdout}\n{r.stderr}"


def make_vqn2di_block_run(bin_dir: Path, folder: Path, itop=None, log10=None,
                          data: list | None = None) -> Path:
    """A maxit = 0 run of the block model; data: (TM sites, TE sites), flat
    100 ohm-m and -45 degrees unless given."""
    folder.mkdir(parents=True, exist_ok=True)
    log10 = vqn2di_log10_model() if log10 is None else log10
    itop = [1] * len(V_DY) if itop is None else itop
    write_vqn2di_model(folder / "block.mod", log10, itop)
    if data is None:
        flat = [[(t, 100.0, -45.0) for t in V_PERIODS] for _ in V_SITE_COLS]
        data = (flat, flat)
    write_vqn2di_data(folder / "tm.dat", data[0])
    write_vqn2di_data(folder / "te.dat", data[1])
    write_vqn2di_params(folder, "block.mod", len(V_DY), len(V_SITE_COLS))
    run_program(bin_dir, "vqn2di", folder)
    return folder


# --- kf2d -----------------------------------------------------------------
K_DY = [20, 10, 5, 2] + [1] * 12 + [2, 5, 10, 20]              # km, 20 element columns
K_DZ = [0.2, 0.3, 0.5, 0.5, 0.5, 0.5, 1, 2, 4, 8, 16, 32]       # km, 12 earth rows
K_BLOCK_COLS = range(9, 13)        # element columns (1-based) of the 1 ohm-m block
K_BLOCK_ROWS = range(3, 7)         # earth rows 3..6: 0.5 .. 2.5 km deep
K_HILL_COLS = range(7, 10)         # the first earth row is air but for a hill over these columns
K_SEA_COLS = range(18, 21)         # sea in the second earth row
K_TRIANGLE = (9, 5)                # (row, column) of an element whose top sub-triangle alone is conductive
K_RECEIVERS = [6, 8, 10, 12, 14, 16]
K_NREF = 11
K_FREQ = [10.0, 1.0, 0.1, 0.01]


def kf2d_codes() -> np.ndarray:
    """Code characters [row, column, t] of the block deck: 1 = 100 ohm-m, 2 = 1 ohm-m."""
    rows, cols = len(K_DZ), len(K_DY)
    c = np.full((rows, cols, 4), "1")
    for j in range(1, cols + 1):
        if j not in K_HILL_COLS:
            c[0, j - 1, :] = "0"          # air: the hill stands one row high
        if j in K_SEA_COLS:
            c[1, j - 1, :] = "Z"
    c[0, K_HILL_COLS[0] - 2, 3] = "1"     # sloping flanks: the sub-triangles against the hill are ground
    c[0, K_HILL_COLS[-1], 1] = "1"
    for r in K_BLOCK_ROWS:
        for j in K_BLOCK_COLS:
            c[r - 1, j - 1, :] = "2"
    c[K_TRIANGLE[0] - 1, K_TRIANGLE[1] - 1, 0] = "2"
    return c


def write_kf2d_deck(folder: Path, nexec: int = 2, idx: int = 1) -> None:
    codes = kf2d_codes()
    lines = ["BLOCK TEST: 1 OHM-M IN 100 OHM-M", f"{idx} {len(K_DY) + 1} {len(K_DZ) + 1} 2 {len(K_FREQ)} {nexec}",
             "100. 1.", " ".join(f"{f:g}" for f in K_FREQ), " ".join(f"{v:g}" for v in K_DY),
             " ".join(f"{v:g}" for v in K_DZ),
             " ".join(map(str, [len(K_RECEIVERS)] + K_RECEIVERS + [K_NREF]))]
    for r in range(codes.shape[0]):
        for t in range(4):
            lines.append("".join(codes[r, :, t]))
    (folder / "in2dmt").write_text("\n".join(lines) + "\n")


def write_kf2d_control(folder: Path, niop: str = "1 1 1 1 1 1") -> None:
    n = len(K_RECEIVERS)
    lines = ["2 3 0 0", "1000000. 0.01 0.05 3", niop, "1.0 10. 1.0 10. 1.0 1.0",
             f"1 {len(K_FREQ)} 1.0 10000. 1.0", " ".join(map(str, [n] + list(range(1, n + 1)))), "1 1.0",
             "1 1", "1 20", "1",
             f"{K_BLOCK_ROWS[0]} 3", f"1 {K_BLOCK_COLS[0]} {K_BLOCK_COLS[-1] + 1} 20", "1 1 1",
             f"{K_BLOCK_ROWS[-1] + 1} 1", "1 20", "1",
             f"{K_BLOCK_ROWS[-1] + 1}"]
    (folder / "i2mtpr").write_text("\n".join(lines) + "\n")


def write_kf2d_data(folder: Path) -> None:
    """100 ohm-m and 45 degrees everywhere; the TM phase written 180 degrees
    down, as kf2d adds 180 on reading."""
    lines = [str(len(K_RECEIVERS))]
    for i in range(len(K_RECEIVERS)):
        lines += [f"BLK{i + 1:02d}", str(i + 1), str(len(K_FREQ))]
        for f in K_FREQ:
            lines += [f"0. 0. 100. 0.02 {1 / f:g}", "100. 0.02 0. 0.", "0. 0. 45. 1.2",
                      f"{-135.0 - i:g} 1.2 0. 0.", "0. 0. 0. 0.01 -0.01 0.02"]
    (folder / "datinmt").write_text("\n".join(lines) + "\n")


def make_kf2d_block_run(bin_dir: Path, folder: Path) -> Path:
    """An inversion whose first model already meets DESRMS: one snapshot
    (000) of the starting media, pt2dmt and in2dbn."""
    folder.mkdir(parents=True, exist_ok=True)
    write_kf2d_deck(folder)
    write_kf2d_control(folder)
    write_kf2d_data(folder)
    run_program(bin_dir, "kf2d", folder)
    return folder


@pytest.fixture(scope="session")
def vqn2di_block(bin_dir, tmp_path_factory) -> Path:
    return make_vqn2di_block_run(bin_dir, tmp_path_factory.mktemp("vqn2di_block"))


@pytest.fixture(scope="session")
def kf2d_block(bin_dir, tmp_path_factory) -> Path:
    return make_kf2d_block_run(bin_dir, tmp_path_factory.mktemp("kf2d_block"))


def copy_run(src: Path, dst: Path) -> Path:
    shutil.copytree(src, dst)
    return dst


# --- reading pictures -------------------------------------------------------
def pixel_of(fig, ax, x, y, png_shape) -> tuple[int, int]:
    """(row, column) in the saved PNG of the data point (x, y) of ax."""
    from mt2d.plots.style import RC
    scale = RC["savefig.dpi"] / fig.dpi
    px, py = ax.transData.transform((x, y)) * scale
    return int(round(png_shape[0] - py)), int(round(px))


def colour_at(png: np.ndarray, row: int, col: int) -> np.ndarray:
    return png[row - 1:row + 2, col - 1:col + 2, :3].reshape(-1, 3).mean(axis=0)


def value_of_colour(rgb: np.ndarray, mappable) -> tuple[float, float]:
    """The value whose colour band of the mappable's stepped scale is nearest
    to rgb, and the distance of the colours (0..sqrt 3)."""
    norm, cmap = mappable.norm, mappable.cmap
    levels = np.asarray(norm.boundaries)
    centres = 0.5 * (levels[:-1] + levels[1:])
    colours = cmap(norm(centres))[:, :3]
    d = np.linalg.norm(colours - rgb[None, :], axis=1)
    return float(centres[np.argmin(d)]), float(d.min())


def make_kf2d_rejecting_run(bin_dir: Path, folder: Path) -> Path:
    """The kf2d inversion example with its TE apparent resistivities scattered
    by +-12 % (alternately) and a desired rms it cannot reach: the misfit
    stalls and the last trials are rejected."""
    from conftest import REPO
    shutil.copytree(REPO / "examples" / "kf2d_inversion", folder)
    control = (folder / "i2mtpr").read_text().splitlines()
    control[0], control[1] = "20 3 0 0", "0.1 0.01 0.05 3"
    (folder / "i2mtpr").write_text("\n".join(control) + "\n")
    lines = (folder / "datinmt").read_text().splitlines()
    n = 0
    for i, line in enumerate(lines):
        parts = line.split()
        if len(parts) == 5:                  # "0. 0. RXYO SRXY PER"
            n += 1
            parts[2] = f"{float(parts[2]) * (1.12 if n % 2 else 1 / 1.12):.4E}"
            lines[i] = " ".join(parts)
    (folder / "datinmt").write_text("\n".join(lines) + "\n")
    run_program(bin_dir, "kf2d", folder)
    return folder


@pytest.fixture(scope="session")
def kf2d_rejecting(bin_dir, tmp_path_factory) -> Path:
    return make_kf2d_rejecting_run(bin_dir, tmp_path_factory.mktemp("kf2d_rejecting") / "run")


@pytest.fixture(scope="session")
def kf2d_forward(bin_dir, tmp_path_factory) -> Path:
    """A forward run (NEXEC = 1) of the block deck."""
    folder = tmp_path_factory.mktemp("kf2d_forward")
    write_kf2d_deck(folder, nexec=1)
    run_program(bin_dir, "kf2d", folder)
    return folder


def vqn2di_topography():
    """(log10 model, itop) of the block with air over the left columns (their
    surface two rows down) and sea water in the top two rows on the right."""
    m = vqn2di_log10_model()
    itop = [1] * len(V_DY)
    for i in range(0, 8):
        itop[i], m[0:2, i] = 3, 6.0
    for i in range(18, 24):
        itop[i], m[0:2, i] = 3, np.log10(0.3)
    return m, itop


@pytest.fixture(scope="session")
def vqn2di_topo(bin_dir, tmp_path_factory) -> Path:
    m, itop = vqn2di_topography()
    return make_vqn2di_block_run(bin_dir, tmp_path_factory.mktemp("vqn2di_topo"), itop=itop, log10=m)
