"""mt2d: the Python companion of kf2d and vqn2di.

From EDI field data to ready-to-run folders for both programs, and from a
finished run folder back to pictures and EDI files.  One module per
concept; the command-line front end (``python3 -m mt2d`` or the launcher
``<build>/bin/mt2d``) is a thin layer over them.

Packages and modules
  site        the Site record: one station's header, position and transfer functions
  geo         map projection of site positions (UTM through pyproj)
  impedance   rotation, apparent resistivity and phase with errors, floors
  limits      the programs' table limits and what to do beyond them
  survey      survey.json: what a prepared folder knows about its sites
  folders     a command's output folder, written whole or not at all
  free_format, records   writing and reading the programs' text records
  edi/        EDI reader (read, with its text layer in text) and writer (write)
  kf2d/       kf2d's files, one module per format with its writer and reader:
              deck, control (parameter rows planned in rows and blocks),
              data; outputs read (results); the input folder written
              (write_inputs) and a finished run read (run)
  vqn2di/     vqn2di's files, one module per format: params, model, data,
              iterations; the input folder written (write_inputs) and a
              finished run read (run)
  runs/       what both programs' runs give: sections, responses, rms log,
              site placement, and open_run for either program's folder
  prepare/    `mt2d prepare`: profile, selection, periods, mesh, start_model,
              report (the summary) and command
  export/     `mt2d export`: computed_sites and command
  plots/      pictures of models, data fit, pseudo-sections and misfit history,
              and of campaigns (trade-off curve, gallery, rms of the runs,
              ensembles and their fit bands)
  campaign/   `mt2d campaign`: many runs of a survey as Dask tasks: plan,
              runs, inputs, task, engine, store, roughness, summary, progress
  ensemble/   ensembles of a campaign's runs: members (the plan's table, seeds,
              draws), stats (per cell of a common grid), bands (the members'
              responses), results (files and pictures)
  cli         the command-line front end
"""

# The version of the package, the same as the programs' --version.
__version__ = "1.1.0"
