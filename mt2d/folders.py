"""A command's output folder, written whole or not at all.

    check_out_dir(out, force)        refuses a file, or a folder that is not empty unless force
    with staged(out) as tmp: ...     write into tmp; on success tmp replaces out

The temporary folder lies beside OUT_DIR, so the final rename never crosses
a file system; a failure removes it and leaves OUT_DIR as it was.
"""
from __future__ import annotations

import os
import shutil
import tempfile
from contextlib import contextmanager
from pathlib import Path

from mt2d.errors import Mt2dError


def check_out_dir(out: Path, force: bool) -> None:
    out = Path(out)
    if out.exists() and not out.is_dir():
        raise Mt2dError(f"{out} exists and is not a folder")
    if out.is_dir() and any(out.iterdir()) and not force:
        raise Mt2dError(f"{out} exists and is not empty (--force replaces it)")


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
def staged(out: Path):
    """A temporary folder beside `out` that replaces it when the block ends
    without an exception, and is removed otherwise."""
    out = Path(out)
    out.parent.mkdir(parents=True, exist_ok=True)
    tmp = Path(tempfile.mkdtemp(prefix=f".{out.name}.tmp-", dir=out.parent))
    mask = os.umask(0)
    os.umask(mask)
    os.chmod(tmp, 0o777 & ~mask)          # a folder like any other, not mkdtemp's private one
    try:
        yield tmp
        publish(tmp, out)
    except BaseException:
        shutil.rmtree(tmp, ignore_errors=True)
        raise
