"""vqn2di's files, one module per format holding its writer and its reader:
vqn2di_params (params), the model file (model), the TM and TE data files
(data), and the iteration files it writes (iterations, read only); the
input folder a preparation writes (write_inputs) and a finished run folder
(run).

Importing the package registers its run folders with mt2d.runs.
"""
from mt2d.runs import Program, register_program


def _open_run(folder):
    from mt2d.vqn2di.run import Vqn2diRun
    return Vqn2diRun(folder)


register_program(Program("vqn2di", inputs="vqn2di_params", outputs="*_[0-9][0-9][0-9]*.rit", open=_open_run))
