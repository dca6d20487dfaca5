"""Test-only readers of the prepared files (the records as the programs
read them), and a helper to prepare a synthetic survey."""
import re
from pathlib import Path


from mt2d.prepare.command import Options, prepare_sites


def prepare(tmp_path: Path, site_list, out="out", problems=(), **options):
    """prepare_sites on in-code sites into tmp_path/out."""
    return prepare_sites(site_list, list(problems), tmp_path / "edi", tmp_path / out, Options(**options))


def read_vqn2di_data(path: Path):
    """{site number: [(period, rho, phase, e1, e2), ...]}"""
    lines = path.read_text().split("\n")
    nsite = int(lines[0])
    out, k = {}, 1
    for s in range(1, nsite + 1):
        n = int(lines[k].split()[0])
        k += 1
        rows = []
        for _ in range(n):
            m = re.match(r"\s*(\S+)\s+\((\S+),(\S+)\)\s+(\S+)\s+(\S+)", lines[k])
            rows.append(tuple(float(v) for v in m.groups()))
            k += 1
        out[s] = rows
    return out


def read_datinmt(path: Path):
    """[(name, [dict per frequency])]: values as kf2d reads them (TM phase
    as written, before kf2d adds 180)."""
    lines = path.read_text().split("\n")
    nsd = int(lines[0])
    k, blocks = 1, []
    for _ in range(nsd):
        name = lines[k]
        nfd = int(lines[k + 2])
        k += 3
        freqs = []
        for _ in range(nfd):
            r = [[float(v) for v in lines[k + i].split()] for i in range(5)]
            freqs.append(dict(rxy=r[0][2], srxy=r[0][3], per=r[0][4], ryx=r[1][0], sryx=r[1][1],
                              pxy=r[2][2], spxy=r[2][3], pyx=r[3][0], spyx=r[3][1],
                              kzy=complex(r[4][3], r[4][4]), skzy=r[4][5]))
            k += 5
        blocks.append((name, freqs))
    return blocks


def rms_of_log(path: Path) -> float:
    """The RMSERR of the first line of zhb_ITER_rms.log (both programs)."""
    line = path.read_text().splitlines()[0]
    return float(re.search(r"RMSERR =\s*(\S+?),", line).group(1))
