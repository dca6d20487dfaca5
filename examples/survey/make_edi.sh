#!/usr/bin/env bash
# Rewrites examples/survey/edi from kf2d's forward run of the example's
# model (make_edi.py says what the model, the line and the noise are),
# with the Python that has the mt2d package's Debian packages (the one the
# build found, recorded in the launcher BUILD_DIR/bin/mt2d).
#
# Usage: examples/survey/make_edi.sh [BUILD_DIR [OUT_DIR]]   (default: build, examples/survey/edi)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$top/$build" ;; esac
for exe in kf2d mt2d; do
  [ -x "$build/bin/$exe" ] || { echo "make_edi.sh: $build/bin/$exe not found (run make programs)" >&2; exit 1; }
done
python=$(sed -n 's/^exec "\(.*\)" -m mt2d .*/\1/p' "$build/bin/mt2d")
[ -n "$python" ] || { echo "make_edi.sh: no interpreter named in $build/bin/mt2d" >&2; exit 1; }
PYTHONPATH="$top${PYTHONPATH:+:$PYTHONPATH}" "$python" "$top/examples/survey/make_edi.py" \
  --bin "$build/bin" ${2:+--out "$2"}
