"""mt2d: the Python companion of kf2d and vqn2di.

From EDI field data to ready-to-run folders for both programs, and from a
finished run folder back to pictures and EDI files.  One module per
concept; the command-line front end (``python3 -m mt2d`` or the launcher
``<build>/bin/mt2d``) is a thin layer over them.

Packages and modules, by floor (a module imports only from its own
package and the floors below; tests/mt2d/test_import_graph.py keeps it so,
and docs/architecture.md maps where each change goes)

Ground floor: plain types and helpers
  errors, site (one station's header, position and transfer functions),
  geo (map projection, UTM through pyproj), profile (a straight profile
  through the sites), mesh (the cells both programs share), impedance
  (rotation, apparent resistivity and phase, floors), limits (the programs'
  table limits), survey (survey.json), folders (an output folder written
  whole or not at all), progress, free_format and records (the programs'
  text records)
Formats: one package per file family
  edi/        EDI reader (read, with its text layer in text) and writer (write)
  runs/       what any program's run gives: sections, responses, rms log,
              site placement, the shared grids (grids), and open_run for the
              folder of any program registered with it
  kf2d/       kf2d's files, one module per format with its writer and reader:
              deck, control (parameter rows planned in rows and blocks),
              data; outputs read (results); the input folder written
              (write_inputs) and a finished run read (run); registers with runs
  vqn2di/     vqn2di's files, one module per format: params, model, data,
              tipper, iterations; write_inputs and run; registers with runs
Computations over the formats
  analysis/   strike, phase tensor, distortion, induction arrows
  ensemble/   ensembles of a campaign's runs: members (the plan's table,
              seeds, draws), stats (per cell of a common grid), bands
              (the members' responses)
  plots/      pictures of runs, analyses, comparisons, campaigns, ensembles
Workflows (each with its front end in command.py)
  prepare/    `mt2d prepare`: selection, periods, mesh building, media,
              start_model, topography, report (the summary) and command
  strike/     `mt2d strike`: the analyses of an EDI folder with their pictures
  export/     `mt2d export` and `mt2d export-model`
  compare/    `mt2d compare`
  campaign/   `mt2d campaign`: many runs of a survey as Dask tasks: plan,
              runs, inputs, task, engine, store, roughness, summary,
              ensembles (the ensembles' files and pictures), progress
  cli         the command-line front end
"""

# The version of the package, the same as the programs' --version.
__version__ = "1.1.0"

# The program packages register their run folders with mt2d.runs.
from mt2d import kf2d, vqn2di  # noqa: E402,F401
