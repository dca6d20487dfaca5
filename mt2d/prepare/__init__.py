"""`mt2d prepare`: an EDI folder in, a ready-to-run folder for each program
out.  command (options and the steps), profile, selection, periods (the
common period set), mesh, start_model and report (the summary)."""
