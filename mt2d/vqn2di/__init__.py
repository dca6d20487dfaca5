"""vqn2di's files, one module per format holding its writer and its reader:
vqn2di_params (params), the model file (model), the TM and TE data files
(data), and the iteration files it writes (iterations, read only); the
input folder a preparation writes (write_inputs) and a finished run folder
(run)."""
