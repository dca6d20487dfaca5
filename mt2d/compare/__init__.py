"""`mt2d compare`: several runs of one survey side by side, on one colour
scale, one extent and one phase convention.

Modules: resample (a section's values on a common grid), convention (one
phase convention for both programs), figures (sections, their log10
ratio, the fits at each site) and command.
"""
from mt2d.compare.command import register, run

__all__ = ["register", "run"]
