"""Pictures of a finished run folder: model sections, data fit, pseudo-
sections and the misfit history, each as PNG and SVG.

Modules: style (shared look), geometry (faces and boundaries of a
section), model, datafit, pseudo, misfit, and command (`mt2d plot`).
"""
from mt2d.plots.command import make_pictures, register, run

__all__ = ["make_pictures", "register", "run"]
