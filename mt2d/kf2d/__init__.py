"""kf2d's files: the inputs a preparation writes (write_inputs, with the
generated parameter rows planned in rows), the readers of its inputs
(read_inputs) and outputs (results), and a finished run folder (run)."""
