"""vqn2di's files: the inputs a preparation writes (write_inputs), the
readers of its settings, model, data and iteration files (files), and a
finished run folder (run)."""
