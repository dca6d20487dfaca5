"""kf2d's files, one module per format holding its writer and its reader:
the model deck in2dmt (deck), the inversion control i2mtpr (control, with
generated parameter rows planned in rows and listed blocks in blocks), the
data datinmt (data); the readers of its outputs (results); the input
folder a preparation writes (write_inputs) and a finished run folder (run)."""
