"""A command's output folder, written whole or not at all, and never in
place of the user's own files.

    check_out_dir(out, force, inputs)   refuses a file; a folder that is, contains or
                                        lies inside an input; a folder that is not empty
                                        unless force and mt2d made it and wrote every
                                        file in it
    with staged(out, command) as tmp:   write into tmp; on success tmp replaces out
    write_marker(folder, command)       marks a folder as made by mt2d, listing its files

Every folder a command makes holds a small marker file (MARKER) naming the
command and listing the files it wrote ("wrote PATH", relative, one per
line); --force replaces only a folder holding it, and only when every file
in it is one of those: the results a program later wrote into a prepared
folder, or the user's own notes, stop it.  A marker of an earlier mt2d lists
no files, so --force does not replace such a folder.  Paths are compared
after symbolic links are resolved.  The temporary folder lies beside
OUT_DIR, so the final rename never crosses a file system; a failure removes
it and leaves OUT_DIR as it was.
"""
from __future__ import annotations

import os
import shutil
import tempfile
from contextlib import contextmanager
from pathlib import Path

from mt2d.errors import Mt2dError

MARKER = ".mt2d-output"

# What --force does, in the words of every command's help.
FORCE_HELP = "replace an output folder that mt2d made earlier, when it holds only what mt2d wrote there"


WROTE = "wrote "


def files_under(folder: Path) -> list[str]:
    """Every file under `folder` (symbolic links included, folders not), as
    sorted relative paths with forward slashes, the marker left out."""
    folder = Path(folder)
    found = [p.relative_to(folder).as_posix() for p in folder.rglob("*")
             if p.is_symlink() or not p.is_dir()]
    return sorted(f for f in found if f != MARKER)


def write_marker(folder: Path, command: str) -> None:
    """Marks `folder` as made by mt2d `command`, with the files it holds."""
    listing = "".join(f"{WROTE}{f}\n" for f in files_under(folder))
    (Path(folder) / MARKER).write_text(f"made by mt2d {command}\n{listing}")


def made_by_mt2d(folder: Path) -> bool:
    return (Path(folder) / MARKER).is_file()


def marked_files(folder: Path) -> tuple[str, set[str] | None]:
    """The marker's command line and the files it lists (None when it lists
    none: a marker of an earlier mt2d)."""
    lines = (Path(folder) / MARKER).read_text(errors="replace").splitlines()
    wrote = {line[len(WROTE):] for line in lines[1:] if line.startswith(WROTE)}
    return (lines[0] if lines else "made by mt2d"), (wrote or None)


def _inside(path: str, folder: str) -> bool:
    return path != folder and os.path.commonpath([path, folder]) == folder


def relation(out: Path, given: Path) -> str | None:
    """How the folder `out` stands to an input path: "is", "contains",
    "lies inside", or None when they are apart."""
    o, g = os.path.realpath(out), os.path.realpath(given)
    if o == g:
        return "is"
    if _inside(g, o):
        return "contains"
    if _inside(o, g):
        return "lies inside"
    return None


def check_out_dir(out: Path, force: bool, inputs=()) -> None:
    """Refuses, before anything is touched, an OUT_DIR whose writing could
    destroy what the user did not ask to replace."""
    out = Path(out)
    if out.exists() and not out.is_dir():
        raise Mt2dError(f"{out} exists and is not a folder")
    if not out.is_dir() or not any(out.iterdir()):
        return
    for given in inputs:
        how = relation(out, given)
        if how is not None:
            raise Mt2dError(f"the output folder {out} {how} the input {given}: choose a folder apart "
                            "from the inputs")
    if not made_by_mt2d(out):
        raise Mt2dError(f"{out} exists, is not empty and was not made by mt2d (it has no {MARKER}): "
                        "choose a new or empty folder")
    if not force:
        raise Mt2dError(f"{out} exists and is not empty (--force replaces it)")
    made, wrote = marked_files(out)
    others = [f for f in files_under(out) if wrote is None or f not in wrote]
    if others:
        shown = ", ".join(others[:5]) + (f" and {len(others) - 5} more" if len(others) > 5 else "")
        why = ("" if wrote is not None else
               " (its marker, from an earlier mt2d, does not list the files it wrote)")
        raise Mt2dError(f"{out} holds {len(others)} file{'s' if len(others) != 1 else ''} that "
                        f"{made.replace('made by ', '', 1)} did not write{why}: {shown}; --force "
                        "replaces only what mt2d wrote: move them away or choose another folder")


def publish(tmp: Path, out: Path) -> None:
    """Puts the finished temporary folder in place of OUT_DIR."""
    old = None
    if out.exists():
        old = Path(tempfile.mkdtemp(prefix=f".{out.name}.old-", dir=out.parent))
        os.rename(out, old / out.name)
    os.rename(tmp, out)
    if old is not None:
        shutil.rmtree(old)


@contextmanager
def staged(out: Path, command: str):
    """A temporary folder beside `out`, marked as made by mt2d `command`,
    that replaces `out` when the block ends without an exception, and is
    removed otherwise."""
    out = Path(out)
    out.parent.mkdir(parents=True, exist_ok=True)
    tmp = Path(tempfile.mkdtemp(prefix=f".{out.name}.tmp-", dir=out.parent))
    mask = os.umask(0)
    os.umask(mask)
    os.chmod(tmp, 0o777 & ~mask)          # a folder like any other, not mkdtemp's private one
    try:
        write_marker(tmp, command)
        yield tmp
        write_marker(tmp, command)
        publish(tmp, out)
    except BaseException:
        shutil.rmtree(tmp, ignore_errors=True)
        raise
