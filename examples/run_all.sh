#!/usr/bin/env bash
# Runs every example in a scratch copy (never inside the source tree).
set -euo pipefail
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
case "$build" in /*) ;; *) build="$top/$build" ;; esac
echo "kf2d:   $build/bin/kf2d"
echo "vqn2di: $build/bin/vqn2di"
echo "(no examples yet)"
