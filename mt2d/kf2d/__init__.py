"""kf2d's files, one module per format holding its writer and its reader:
the model deck in2dmt (deck), the inversion control i2mtpr (control, with
generated parameter rows planned in rows and listed blocks in blocks), the
data datinmt (data); the readers of its outputs (results); the input
folder a preparation writes (write_inputs) and a finished run folder (run).

Importing the package registers its run folders with mt2d.runs.
"""
from mt2d.runs import Program, register_program


def _open_run(folder):
    from mt2d.kf2d.run import Kf2dRun
    return Kf2dRun(folder)


register_program(Program("kf2d", inputs="in2dmt", outputs="KFITER*.RIT", open=_open_run))
