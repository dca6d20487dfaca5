"""Ensembles of inversions: every run of a campaign plan made N times with
the data perturbed within their errors and different starts, and per cell
of a common grid what stays and what varies.

    spec = plan.ensemble                       # members: the [ensemble] table, seeds and draws
    stats = cell_statistics(values, resolved)  # stats: median, 16th/84th percentiles, spread, mask
    bands = response_bands(...)                # bands: the members' responses at each site
    write_ensembles(store, rows)               # results: CSV, JSON and pictures of each ensemble
"""
