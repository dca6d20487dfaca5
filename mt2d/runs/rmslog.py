"""zhb_ITER_rms.log, the iteration log both programs write in their run folder.

kf2d writes one line per evaluated model, rejected trials included (NEDWN =
0), with the number of the snapshot an accepted model of that iteration
gets; vqn2di one line per accepted iteration with its chi square and the
desired one.
"""
from __future__ import annotations

import re
from pathlib import Path

import numpy as np

from mt2d.errors import FileProblem
from mt2d.runs.common import History
from mt2d.records import RecordReader, to_float

FILE_NAME = "zhb_ITER_rms.log"

_KF2D = re.compile(r" ITER =(.{3}) \(FileID=(.{3})\) , RMSERR =(.{12}), OBJFUN =(.{12}),"
                   r" FMRQ =(.{6}), NEDWN =(.{2})\s*$")
_VQN2DI = re.compile(r" ITER =(.{3}), RMSERR =(.{12}), Chi2 =(.{12}) \( (.{12}) \)\s*$")


def _int(text: str) -> int:
    return int(text) if text.strip() and "*" not in text else -1


def read_rms_log(path: Path | str) -> History:
    """The lines of a log of either program; which one wrote it is told by
    the lines themselves.  An empty log gives a History without entries
    (program "")."""
    reader = RecordReader(path)
    rows, program = [], ""
    for n, line in enumerate(reader.lines, start=1):
        if not line.strip():
            continue
        m = _KF2D.match(line)
        kind = "kf2d"
        if not m:
            m, kind = _VQN2DI.match(line), "vqn2di"
        if not m:
            raise FileProblem(reader.path, "not a line of an iteration log: " + repr(line.strip()), n)
        if program and kind != program:
            raise FileProblem(reader.path, f"a {kind} line in a {program} log", n)
        program = kind
        try:
            if kind == "kf2d":
                rows.append((_int(m[1]), _int(m[2]), to_float(m[3]), to_float(m[4]),
                             to_float(m[5]), _int(m[6])))
            else:
                rows.append((_int(m[1]), to_float(m[2]), to_float(m[3]), to_float(m[4])))
        except ValueError:
            raise FileProblem(reader.path, "unreadable number in " + repr(line.strip()), n) from None
    cols = list(zip(*rows)) if rows else [()] * (6 if program == "kf2d" else 4)
    if program == "kf2d":
        it, fid, rms, obj, fmrq, nedwn = (np.array(c) for c in cols)
        return History("kf2d", it.astype(int), rms.astype(float), nedwn.astype(int) == 1,
                       obj.astype(float), marquardt=fmrq.astype(float), file_id=fid.astype(int))
    it, rms, chi, des = (np.array(c) for c in cols)
    return History(program, it.astype(int), rms.astype(float), np.ones(len(it), dtype=bool),
                   chi.astype(float), chi2_desired=des.astype(float))
