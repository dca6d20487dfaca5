"""mt2d: the Python companion of kf2d and vqn2di.

From EDI field data to ready-to-run folders for both programs, and from a
finished run folder back to pictures and EDI files.  One module per
concept; the command-line front end (``python3 -m mt2d`` or the launcher
``<build>/bin/mt2d``) is a thin layer over them.

Modules
  site        the Site record: one station's header, position and transfer functions
  edi         EDI reader (SEG impedance format as real writers produce it);
              its text layer (sections, keys, numbers) is _edi_text
  edi_write   EDI writer (standard sections only)
  geo         map projection of site positions (UTM through pyproj)
  profile     straight profile through the sites, distances along it
  impedance   rotation, apparent resistivity and phase with errors, floors
  periods     common period set and the data of every site at those periods
  mesh        cell boundaries of both programs from site positions and periods
  start_model uniform or layered starting model
  limits      the programs' table limits and what to do beyond them
  selection   sites chosen by name, thinned, coincident ones
  vqn2di_files, kf2d_files   the input files of each program, in its conventions
  kf2d_rows   kf2d's generated parameter rows, planned as kf2d generates them
  survey      survey.json: what a prepared folder knows about its sites
  out_folder  a command's output folder, written whole or not at all
  computed_sites   a run's computed responses as Site records (impedance, tipper, frame)
  export      `mt2d export`: one EDI file per site of a finished run
  prepare     `mt2d prepare`: EDI folder in, one ready-to-run folder per program out
  prepare_report   its summary
  outputs     readers of both programs' output files
  plots       pictures of models, data fit, pseudo-sections and misfit history
  cli         the command-line front end
"""

# The version of the package, the same as the programs' --version.
__version__ = "1.1.0"
