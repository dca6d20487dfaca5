"""A tiny ensemble of the survey example for the campaign tests: few
sites, periods, members and iterations."""
from pathlib import Path

from conftest import REPO

SURVEY_EDI = REPO / "examples" / "survey" / "edi"


def tiny_ensemble_plan(folder: Path, programs=("vqn2di", "kf2d"), members: int = 3, name: str = "tiny") -> Path:
    path = Path(folder) / f"{name}.toml"
    path.write_text(f"""edi = "{SURVEY_EDI}"
programs = [{", ".join(f'"{p}"' for p in programs)}]
[prepare]
periods = 4
thin = 6
[[profiles]]
name = "line"
azimuth = 60.0
corridor = 1000.0
[sweep]
iterations = [2]
[ensemble]
members = {members}
seed = 3
start_rho = [100.0, 1000.0]
""")
    return path
