"""`mt2d strike`: the analyses of mt2d.analysis over an EDI folder, with
their results file (mt2d.analysis.results) and pictures (mt2d.plots:
strike_map, pt_section, rose); the front end is command."""
