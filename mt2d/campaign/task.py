"""What a worker does with one run: unpack the input folder it was sent,
run the program there with one thread (so that the workers of a machine do
not fight over its cores), and send the whole folder back.

    result = run_program("vqn2di", pack(folder))   # a dict, see below

The programs come from the worker's own bin folder: MT2D_BIN in the
worker's environment, else <checkout>/build/bin beside this package.
Nothing is shared with the client but the bytes.
"""
from __future__ import annotations

import io
import ctypes
import os
import signal
import socket
import subprocess
import tarfile
import tempfile
import time
from pathlib import Path

from mt2d.vqn2di.run_options import read_options
from mt2d.vqn2di.tipper import TIPPER_FILE

CONSOLE_TAIL = 4000         # characters of the program's console kept for the report


def pack(folder: Path) -> bytes:
    """The files of a folder (no subfolders) as an uncompressed tar."""
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode="w") as tar:
        for path in sorted(Path(folder).iterdir()):
            if path.is_file():
                tar.add(path, arcname=path.name, recursive=False)
    return buf.getvalue()


def unpack(data: bytes, folder: Path) -> None:
    """Writes the files of a tar made by pack into folder (plain files only,
    no paths)."""
    folder = Path(folder)
    with tarfile.open(fileobj=io.BytesIO(data), mode="r") as tar:
        for member in tar.getmembers():
            if not member.isfile() or "/" in member.name or member.name in (".", ".."):
                raise ValueError(f"unexpected member {member.name!r} in a run's folder")
            (folder / member.name).write_bytes(tar.extractfile(member).read())


def bin_dir() -> Path:
    if os.environ.get("MT2D_BIN"):
        return Path(os.environ["MT2D_BIN"])
    return Path(__file__).resolve().parents[2] / "build" / "bin"


def command(program: str, large: bool = False, tipper: bool = False, sensitivity: bool = False,
            extra=()) -> list[str]:
    """The program's words; vqn2di is given the tipper file when `tipper`
    (kf2d reads from its control file whether it inverts the tipper)."""
    exe = str(bin_dir() / program)
    words = [exe] + (["--large"] if large else []) + (["--sensitivity"] if sensitivity else []) + \
        ["--threads", "1"]
    if program == "vqn2di" and tipper:
        words += ["--tipper", TIPPER_FILE]
    if program == "vqn2di":
        words += list(extra)
    return words + ([".", "kf2d.log"] if program == "kf2d" else [])


PR_SET_PDEATHSIG = 1
try:                        # loaded here: the forked child only calls it
    _LIBC = ctypes.CDLL(None, use_errno=True)
except OSError:
    _LIBC = None


def _program_signals() -> None:
    """In the program's process before it starts: Ctrl-C ends it (a worker
    may ignore it), and so does the end of the worker that started it."""
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    prctl = getattr(_LIBC, "prctl", None)          # Linux only; elsewhere it outlives a killed worker
    if prctl is not None:
        prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def _worker_name() -> str:
    try:
        from distributed import get_worker
        return get_worker().address
    except (ImportError, ValueError):
        return socket.gethostname()


def run_program(program: str, inputs: bytes, large: bool = False, sensitivity: bool = False) -> dict:
    """Runs program in a private folder holding `inputs` (with --sensitivity
    when `sensitivity`: sensitivity.txt and sensitivity_rss.txt of the final
    model, the members of an ensemble).  Returns
    {"status": exit status (None when it could not start), "output": the
    folder as tar bytes, "messages": the end of its console, "wall": s,
    "worker": address}."""
    worker = _worker_name()
    with tempfile.TemporaryDirectory(prefix=f"mt2d-{program}-") as tmp:
        unpack(inputs, Path(tmp))
        start = time.monotonic()
        try:
            # A folder prepared with --tipper holds the tipper file.
            tipper = (Path(tmp) / TIPPER_FILE).is_file()
            # and one prepared with --static-shift invert or --tau auto its options.
            extra = read_options(tmp) if program == "vqn2di" else []
            done = subprocess.run(command(program, large, tipper, sensitivity, extra), cwd=tmp,
                                  stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  preexec_fn=_program_signals)
        except OSError as problem:
            return {"status": None, "output": b"", "wall": 0.0, "worker": worker,
                    "messages": f"{program} could not be started on {worker}: {problem}"}
        wall = time.monotonic() - start
        console = done.stdout.decode(errors="replace")
        return {"status": done.returncode, "output": pack(Path(tmp)), "wall": wall, "worker": worker,
                "messages": console[-CONSOLE_TAIL:]}
