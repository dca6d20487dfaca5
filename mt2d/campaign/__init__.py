"""Campaigns: many inversions of a survey (profiles, programs and swept
settings) run as Dask tasks, with their summary and trade-off curve.

    plan = read_plan(path)                 # plan: the TOML file, every key checked
    runs = campaign_runs(plan)             # runs: every combination, each a named Run
    inputs = prepared_inputs(plan, run)    # prepare: the run's input folder as tar bytes
    result = run_program(program, inputs)  # task: what a worker does
    store = Store(out_dir, plan)           # store: DIR/runs/<name>/, written atomically
    rows = summarise(store, runs)          # summary: summary.csv and the knee of each curve
    write_ensembles(store, rows)           # ensembles: the ensembles' CSV, JSON and pictures
"""
