"""`mt2d export`: a finished run's computed responses as EDI files
(computed_sites builds the Site records, command writes them)."""
