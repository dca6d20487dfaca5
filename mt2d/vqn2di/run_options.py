"""vqn2di_options.txt of a prepared vqn2di folder: the options vqn2di is to
be run with beyond the usual ones (for example "--static-shift invert" or
"--tau auto"), words separated by blanks on one line.  mt2d prepare writes
it when asked for them; the command it prints and the campaigns' runs add
its words to vqn2di's command line.  vqn2di itself does not read it."""
from __future__ import annotations

from pathlib import Path

OPTIONS_FILE = "vqn2di_options.txt"


def option_words(shift_invert: bool, shift_penalty: float | None, tau_auto: bool) -> list[str]:
    words = ["--static-shift", "invert"] if shift_invert else []
    if shift_invert and shift_penalty is not None:
        words += ["--shift-penalty", f"{shift_penalty:g}"]
    return words + (["--tau", "auto"] if tau_auto else [])


def write_options(folder, words: list[str]) -> None:
    if words:
        (Path(folder) / OPTIONS_FILE).write_text(" ".join(words) + "\n")


def read_options(folder) -> list[str]:
    path = Path(folder) / OPTIONS_FILE
    return path.read_text().split() if path.is_file() else []


def tau_auto_note(folder) -> str | None:
    """What vqn2di.log says of the last run's --tau auto: the tau of its
    last stage, its rms and why the stage ended; None without one."""
    path = Path(folder) / "vqn2di.log"
    if not path.is_file():
        return None
    last = None
    for line in path.read_text(errors="replace").splitlines():
        text = " ".join(line.split())
        if text.startswith("starting inversion"):
            last = None                     # the log is appended: the last run's lines only
        elif text.startswith("tau auto: tau ="):
            last = text
    if last is None:
        return None
    words = last.split()
    try:
        tau, rms = float(words[4]), float(words[10])
    except (IndexError, ValueError):
        return None
    why = last[last.find("(") + 1:last.rfind(")")] if "(" in last else ""
    return f"--tau auto: final tau {tau:g}, rms {rms:.3f} ({why})"
