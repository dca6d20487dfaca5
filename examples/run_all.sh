#!/usr/bin/env bash
# Runs every example in a scratch copy (never inside the source tree) and
# prints where the outputs are, how long each run took and the final rms
# misfit of each inversion; then the survey example (survey/synthetic.sh:
# EDI files -> mt2d prepare -> both inversions -> pictures).  Builds
# nothing: `make example` builds first.
#
# Usage: examples/run_all.sh [BUILD_DIR [OUTPUT_DIR]]
#   BUILD_DIR   where bin/kf2d, bin/vqn2di and bin/mt2d are (default: build)
#   OUTPUT_DIR  where the copies are run (default: a new directory made by
#               mktemp); each example gets a fresh subdirectory there.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
ex="$top/examples"
build=${1:-build}
case "$build" in /*) ;; *) build="$top/$build" ;; esac
for exe in kf2d vqn2di; do
  [ -x "$build/bin/$exe" ] || { echo "run_all.sh: $build/bin/$exe not found (run make build)" >&2; exit 1; }
done
if [ -n "${2:-}" ]; then
  mkdir -p "$2"
  out=$(cd "$2" && pwd)
  case "$out/" in "$ex"/*)
    echo "run_all.sh: $2 lies inside the examples folder; give another directory" >&2; exit 1 ;;
  esac
else
  out=$(mktemp -d "${TMPDIR:-/tmp}/mt2d-examples.XXXXXX")
fi

# Final rms of an inversion from its zhb_ITER_rms.log.  kf2d writes a line
# for every model it evaluates; the last accepted one (NEDWN = 1) is the
# result.  vqn2di writes a line for every accepted iteration.
kf2d_rms() {
  awk '/NEDWN = 1/ { r = $0; sub(/.*RMSERR = */, "", r); sub(/,.*/, "", r); n++ }
       END { if (n) printf "final RMSERR %s (%d accepted models)", r, n; else printf "no accepted model" }' "$1"
}
vqn2di_rms() {
  awk '/ITER =/ { r = $0; sub(/.*RMSERR = */, "", r); sub(/,.*/, "", r); it = $3 + 0; n++ }
       END { if (n) printf "final RMSERR %s (iteration %d)", r, it; else printf "no accepted iteration" }' "$1"
}

failed=0
run_example() {  # $1 = example folder, $2 = program
  local name=$1 program=$2 dir="$out/$1" start end status=0
  rm -rf "$dir"
  cp -r "$ex/$name" "$dir"
  start=$(date +%s.%N)
  (cd "$dir" && "$build/bin/$program" > console.txt 2>&1) || status=$?
  end=$(date +%s.%N)
  local secs
  secs=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')
  if [ "$status" -ne 0 ]; then
    printf '%-22s %s FAILED (exit status %d, %s s); console:\n' "$name" "$program" "$status" "$secs"
    sed 's/^/    /' "$dir/console.txt"
    failed=1
    return
  fi
  local result="forward run"
  case "$name" in
    kf2d_forward) result="responses in ot2dmt" ;;
    kf2d_*) result=$(kf2d_rms "$dir/zhb_ITER_rms.log") ;;
    vqn2di_*) result=$(vqn2di_rms "$dir/zhb_ITER_rms.log") ;;
  esac
  printf '%-22s %-6s %5s s  %s\n' "$name" "$program" "$secs" "$result"
}

echo "Examples run in $out"
run_example kf2d_forward kf2d
run_example kf2d_inversion kf2d
run_example kf2d_generated_rows kf2d
run_example vqn2di_inversion vqn2di
echo "Outputs: $out/<example> (kf2d: ot2dmt, pt2dmt, KFITER*.RIT; vqn2di: *_NNN.rit, vqn2di.log; console and error stream in console.txt)"
echo
echo "Survey example: the EDI files of examples/survey/edi to pictures"
"$ex/survey/synthetic.sh" "$build" "$out/survey" || failed=1
exit $failed
