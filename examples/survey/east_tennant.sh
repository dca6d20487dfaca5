#!/usr/bin/env bash
# The East Tennant line (29 sites over 100 km) through mt2d prepare, both
# inversions and mt2d plot (run.sh), when its EDI files are at hand: in
# $EAST_TENNANT, else in shared/data/edi/east-tennant beside the repository
# (or beside a folder above it).  When they are in neither, says how to
# point to them and stops with status 1.
#
# Usage: examples/survey/east_tennant.sh [BUILD_DIR [OUT_DIR [PREPARE_OPTIONS...]]]
#   BUILD_DIR        default: build
#   OUT_DIR          default: a new directory made by mktemp
#   PREPARE_OPTIONS  default: --thin 16 --maxit 40 (vqn2di reads at most 16
#                    sites per data file)
# The model sections are drawn to 30 km depth, where the interpretation
# lies (PLOT_OPTIONS, see run.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$top/$build" ;; esac
data=${EAST_TENNANT:-}
if [ -z "$data" ]; then
  folder=$top
  while [ "$folder" != / ]; do
    folder=$(dirname "$folder")
    if [ -d "$folder/shared/data/edi/east-tennant" ]; then
      data=$folder/shared/data/edi/east-tennant
      break
    fi
  done
fi
if [ -n "${EAST_TENNANT:-}" ] && [ ! -d "$EAST_TENNANT" ]; then
  echo "east_tennant.sh: EAST_TENNANT=$EAST_TENNANT: no such folder; give the folder that holds" \
       "the East Tennant EDI files (ET088.edi ... ET117.edi)" >&2
  exit 1
fi
if [ -z "$data" ]; then
  echo "east_tennant.sh: the East Tennant EDI files are not in shared/data/edi/east-tennant beside" \
       "$top or a folder above it; point to their folder with EAST_TENNANT=DIR:" >&2
  echo "  make example-east-tennant EAST_TENNANT=/path/to/east-tennant" >&2
  exit 1
fi
out=${2:-$(mktemp -d "${TMPDIR:-/tmp}/mt2d-survey.XXXXXX")/east-tennant}
shift $(( $# < 2 ? $# : 2 ))
[ $# -gt 0 ] || set -- --thin 16 --maxit 40
PLOT_OPTIONS=${PLOT_OPTIONS:---depth 30} exec "$here/run.sh" "$build" "$data" "$out" "$@"
