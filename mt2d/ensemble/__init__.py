"""Ensembles of inversions: every run of a campaign plan made N times with
the data perturbed within their errors and different starts, and per cell
of a common grid what stays and what varies.

    spec = plan.ensemble                         # members: the [ensemble] table, seeds, draws
    runs = campaign_runs(plan)                   # (mt2d.campaign.runs) N members of each run
    stats = cell_statistics(values, grid, resolved)   # stats: percentiles, spread, mask, demanded
    bands = response_bands(members, observed)    # bands: the members' responses at each site
    pictures, lines = write_ensembles(store, rows)    # (mt2d.campaign.ensembles) CSV, JSON, pictures

The package knows nothing of campaigns' folders or pictures: the campaign
writes an ensemble's results (mt2d.campaign.ensembles) and mt2d.plots draws
them (ensemble, fit_bands).
"""
