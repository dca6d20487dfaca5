"""The plan of a campaign: a TOML file read with tomllib.

    edi = "FOLDER"                 EDI folder (relative paths: to the plan file)
    programs = ["vqn2di", "kf2d"]  the programs to run (default both)

    [prepare]                      options of `mt2d prepare`, by their names in
    periods = 16                   mt2d.prepare.command.Options (periods, floor,
                                   thin, large, ...), passed through unchanged
    [[profiles]]                   one table per profile, each either
    name = "line"                    sites = ["S01", "S02", ...]
                                     or azimuth = DEGREES and corridor = METRES
                                     (with origin = [LAT, LON], optional)
    [sweep]                        lists of values; every combination is a run
    tau = [1.0, 3.0]               vqn2di smoothing weight
    kf2d_damping = [0.05]          kf2d starting Marquardt factor (FMRQ)
    start_rho = [300.0]            uniform starting resistivity, ohm-m
    iterations = [20]              model updates (prepare's maxit)
    [ensemble]                     optional: every run becomes N members
    members = 32                   (mt2d.ensemble.members lists the keys)

Every key is checked; a refusal names the plan file, the key and its value.
"""
from __future__ import annotations

import dataclasses
import functools
import hashlib
import json
import math
import re
import tomllib
from dataclasses import dataclass, field
from pathlib import Path

from mt2d.ensemble.members import EnsembleSpec, check_sweep, parse_ensemble
from mt2d.errors import Mt2dError
from mt2d.prepare.command import Options
from mt2d.prepare.strike_choice import AUTO

PROGRAMS = ("vqn2di", "kf2d")
# Options the profiles and the sweep set; the [prepare] table may not.
RESERVED = {"sites": "profiles", "azimuth": "profiles", "origin": "profiles", "start_rho": "sweep",
            "maxit": "sweep", "tau": "sweep", "force": "the campaign", "perturb": "the ensemble"}
SWEEP_DEFAULTS = {"tau": [Options.tau], "kf2d_damping": [0.05], "start_rho": [None],
                  "iterations": [Options.maxit]}
NAME = re.compile(r"^[A-Za-z0-9][A-Za-z0-9._-]*$")


@dataclass(frozen=True)
class Profile:
    name: str
    sites: tuple[str, ...] | None = None
    azimuth: float | None = None
    corridor: float | None = None            # m either side of the line
    origin: tuple[float, float] | None = None


@dataclass
class Plan:
    path: Path
    edi: Path
    programs: tuple[str, ...]
    prepare: dict
    profiles: list[Profile]
    sweep: dict[str, list] = field(default_factory=dict)
    ensemble: EnsembleSpec | None = None

    def fingerprint(self) -> str:
        """Identifies the plan's runs: the same plan gives the same text."""
        doc = {"edi": str(self.edi), "programs": self.programs, "prepare": self.prepare,
               "profiles": [dataclasses.asdict(p) for p in self.profiles], "sweep": self.sweep}
        if self.ensemble is not None:       # its depth makes no run: changing it keeps the folder's runs
            doc["ensemble"] = {k: v for k, v in dataclasses.asdict(self.ensemble).items() if k != "depth"}
        return hashlib.sha256(json.dumps(doc, sort_keys=True).encode()).hexdigest()[:16]


class PlanError(Mt2dError):
    pass


def _is_number(v) -> bool:
    return isinstance(v, (int, float)) and not isinstance(v, bool) and math.isfinite(v)


def _refuse(path: Path, key: str, value, why: str):
    raise PlanError(f"{path}: {key} = {value!r}: {why}")


def _unknown(path: Path, table: dict, allowed, where: str) -> None:
    for key in table:
        if key not in allowed:
            _refuse(path, f"{where}{key}", table[key], f"unknown key (known: {', '.join(sorted(allowed))})")


def _kind_ok(kind: str, value) -> bool:
    """Whether a TOML value fits an option annotated `kind` (the text of
    its type, such as "int", "float | None", "list[str] | None")."""
    kind = kind.replace(" | None", "").replace("None | ", "").strip()
    if kind == "bool":
        return isinstance(value, bool)
    if kind == "int":
        return isinstance(value, int) and not isinstance(value, bool)
    if kind == "float":
        return _is_number(value)
    if kind == "str":
        return isinstance(value, str)
    if kind.startswith(("list[", "tuple[")):
        if not isinstance(value, list):
            return False
        items = [k.strip() for k in kind[kind.index("[") + 1:-1].split(",")]
        if kind.startswith("tuple[") and len(items) != len(value):
            return False
        return all(_kind_ok(items[min(i, len(items) - 1)], v) for i, v in enumerate(value))
    return True             # a kind not known here: prepare's own checks judge the value


def _kind_text(kind: str) -> str:
    """An option's kind in words: "a number", "a list of numbers", ..."""
    kind = kind.replace(" | None", "").replace("None | ", "").strip()
    words = {"bool": "true or false", "int": "a whole number", "float": "a number", "str": "a string"}
    if kind.startswith(("list[", "tuple[")):
        items = [k.strip() for k in kind[kind.index("[") + 1:-1].split(",")]
        return "a list of " + " and ".join(sorted({_kind_text(k).removeprefix("a ") + "s" for k in items}))
    return words.get(kind, kind)


def _prepare_options(path: Path, table) -> dict:
    if not isinstance(table, dict):
        _refuse(path, "prepare", table, "must be a table")
    kinds = {f.name: str(f.type) for f in dataclasses.fields(Options)}
    _unknown(path, table, set(kinds), "prepare.")
    out = {}
    for key, value in table.items():
        if key in RESERVED:
            _refuse(path, f"prepare.{key}", value, f"set by {RESERVED[key]}, not by [prepare]")
        if key == "strike" and isinstance(value, str):       # as prepare's --strike auto
            if value.strip().lower() != AUTO:
                _refuse(path, "prepare.strike", value, f"an angle in degrees or \"{AUTO}\"")
            out["strike_auto"] = True
            continue
        if not _kind_ok(kinds[key], value):
            wanted = _kind_text(kinds[key]) + (f" or \"{AUTO}\"" if key == "strike" else "")
            _refuse(path, f"prepare.{key}", value, f"wrong kind of value (wanted: {wanted})")
        out[key] = tuple(value) if kinds[key].startswith("tuple[") else value
    try:
        from mt2d.prepare.command import check_options
        check_options(Options(**out))
    except Mt2dError as problem:
        raise PlanError(f"{path}: [prepare]: {problem}") from None
    return out


def _profile(path: Path, i: int, table) -> Profile:
    where = f"profiles[{i}]."
    if not isinstance(table, dict):
        _refuse(path, f"profiles[{i}]", table, "must be a table")
    _unknown(path, table, {"name", "sites", "azimuth", "corridor", "origin"}, where)
    name = table.get("name", f"p{i + 1}")
    if not isinstance(name, str) or not NAME.match(name):
        _refuse(path, where + "name", name, "letters, digits, '.', '_' and '-' only")
    if "sites" in table:
        if set(table) & {"azimuth", "corridor", "origin"}:
            _refuse(path, where + "sites", table["sites"], "give sites or azimuth and corridor, not both")
        sites = table["sites"]
        if not (isinstance(sites, list) and len(sites) >= 2 and all(isinstance(s, str) for s in sites)):
            _refuse(path, where + "sites", sites, "a list of at least two site names")
        return Profile(name, sites=tuple(sites))
    for key in ("azimuth", "corridor"):
        if key not in table:
            _refuse(path, where + key, None, "missing (a profile needs sites, or azimuth and corridor)")
    az, corridor = table["azimuth"], table["corridor"]
    if not (_is_number(az) and 0.0 <= az < 360.0):
        _refuse(path, where + "azimuth", az, "an angle in 0..360 degrees")
    if not (_is_number(corridor) and corridor > 0.0):
        _refuse(path, where + "corridor", corridor, "a positive distance in metres")
    origin = table.get("origin")
    if origin is not None:
        if not (isinstance(origin, list) and len(origin) == 2 and all(_is_number(v) for v in origin)):
            _refuse(path, where + "origin", origin, "[LAT, LON] or [EASTING, NORTHING]")
        origin = (float(origin[0]), float(origin[1]))
    return Profile(name, azimuth=float(az), corridor=float(corridor), origin=origin)


def _sweep(path: Path, table) -> dict[str, list]:
    if not isinstance(table, dict):
        _refuse(path, "sweep", table, "must be a table")
    _unknown(path, table, set(SWEEP_DEFAULTS), "sweep.")
    out = {}
    for key, default in SWEEP_DEFAULTS.items():
        values = table.get(key, default)
        if key in table:
            if not (isinstance(values, list) and values):
                _refuse(path, f"sweep.{key}", values, "a list of one or more values")
            for v in values:
                if key == "iterations":
                    good = isinstance(v, int) and not isinstance(v, bool) and 0 <= v <= 98
                    why = "whole numbers 0..98"
                else:
                    good = _is_number(v) and v > 0
                    why = "positive numbers"
                if not good:
                    _refuse(path, f"sweep.{key}", values, why)
            if len(set(values)) != len(values):
                _refuse(path, f"sweep.{key}", values, "a value is repeated")
        out[key] = list(values)
    return out


def parse_plan(path: Path, doc: dict) -> Plan:
    path = Path(path)
    _unknown(path, doc, {"edi", "programs", "prepare", "profiles", "sweep", "ensemble"}, "")
    edi = doc.get("edi")
    if not isinstance(edi, str) or not edi:
        _refuse(path, "edi", edi, "the EDI folder is needed (a path, relative to the plan file)")
    edi_dir = (path.parent / edi).resolve()
    if not edi_dir.is_dir():
        _refuse(path, "edi", edi, f"no such folder ({edi_dir})")
    programs = doc.get("programs", list(PROGRAMS))
    if not (isinstance(programs, list) and programs and all(p in PROGRAMS for p in programs)
            and len(set(programs)) == len(programs)):
        _refuse(path, "programs", programs, f"a list of {' and/or '.join(PROGRAMS)}")
    profiles = doc.get("profiles")
    if not (isinstance(profiles, list) and profiles):
        _refuse(path, "profiles", profiles, "one or more [[profiles]] tables are needed")
    parsed = [_profile(path, i, t) for i, t in enumerate(profiles)]
    names = [p.name for p in parsed]
    if len(set(names)) != len(names):
        _refuse(path, "profiles", names, "profile names must differ")
    ensemble = None
    if "ensemble" in doc:
        refuse = functools.partial(_refuse, path)
        ensemble = parse_ensemble(doc["ensemble"], refuse)
        if isinstance(doc.get("sweep"), dict):
            check_sweep(ensemble, doc["sweep"], refuse)
    return Plan(path, edi_dir, tuple(programs), _prepare_options(path, doc.get("prepare", {})), parsed,
                _sweep(path, doc.get("sweep", {})), ensemble)


def read_plan(path) -> Plan:
    path = Path(path)
    try:
        with open(path, "rb") as f:
            doc = tomllib.load(f)
    except OSError as problem:
        raise PlanError(f"{path}: cannot be read ({problem.strerror})") from None
    except tomllib.TOMLDecodeError as problem:
        raise PlanError(f"{path}: not a TOML file ({problem})") from None
    return parse_plan(path, doc)
