"""`mt2d compare`: several runs of one survey side by side, on one colour
scale, one extent and one phase convention.

The command (command) draws with mt2d.plots.comparison on the common grid
of mt2d.runs.grids, in the phase convention of mt2d.runs.convention.
"""
