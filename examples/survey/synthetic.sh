#!/usr/bin/env bash
# The survey example: the synthetic EDI files of examples/survey/edi (a
# conductor under a resistive cover beside a contact; make_edi.py) through
# mt2d prepare, both inversions and mt2d plot (run.sh).
#
# Usage: examples/survey/synthetic.sh [BUILD_DIR [OUT_DIR]]
#   BUILD_DIR  default: build
#   OUT_DIR    default: a new directory made by mktemp
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$top/$build" ;; esac
out=${2:-$(mktemp -d "${TMPDIR:-/tmp}/mt2d-survey.XXXXXX")/synthetic}
# 16 periods: the files' own; 20 model updates at most (both stop at rms 1);
# the start near the cover's resistivity.
exec "$here/run.sh" "$build" "$here/edi" "$out" --periods 16 --maxit 20 --start-rho 300
