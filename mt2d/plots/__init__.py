"""Pictures, each as PNG and SVG.

Modules: style (shared look), geometry (faces and boundaries of a
section); of a run: model, datafit, pseudo, misfit, site_rms, and command
(`mt2d plot`); of a survey's analysis: strike_map, rose, pt_section,
static_shift; of several runs: comparison (`mt2d compare`), campaign and
gallery, tradeoff, iterations; of ensembles: ensemble and fit_bands.
Pictures take the data types of the packages below them (runs, analysis,
ensemble statistics) and write nothing but figures.
"""
