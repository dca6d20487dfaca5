#!/usr/bin/env bash
# From EDI files to pictures: mt2d prepare, mt2d strike (dimensionality and
# strike of the data), both inversions (side by side,
# one thread each, with --sensitivity when the programs have it), mt2d plot
# of both run folders, mt2d compare of the two, and mt2d export and
# export-model of each (computed responses as EDI files, the model as
# georeferenced cells).  Prints where the folders and the pictures are, how
# long each step took and the final rms misfit of each inversion.  Builds
# nothing: `make example` builds first.
#
# Usage: examples/survey/run.sh BUILD_DIR EDI_DIR OUT_DIR [PREPARE_OPTIONS...]
#   BUILD_DIR        where bin/kf2d, bin/vqn2di and bin/mt2d are
#   EDI_DIR          a folder of EDI files, one site each
#   OUT_DIR          made by mt2d prepare (replaced when this script made it
#                    and it holds nothing else; refused otherwise):
#                    OUT_DIR/vqn2di and OUT_DIR/kf2d, each with plots/,
#                    computed_edi/ and model_export/; OUT_DIR/compare,
#                    OUT_DIR/strike
#   PREPARE_OPTIONS  passed to mt2d prepare; with --large the programs run
#                    with --large too
# The environment variable PLOT_OPTIONS is passed to mt2d plot and mt2d
# compare (for example PLOT_OPTIONS="--depth 30"), its --depth and --width
# to mt2d export-model.
# What each mt2d step prints goes into a .txt beside its output, what it
# says as it goes (stages, bars) into a .log: the script prints one line
# per step.
set -euo pipefail
if [ $# -lt 3 ]; then
  sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
build=$(cd "$1" && pwd)
edi=$2
out=$3
shift 3
for exe in kf2d vqn2di mt2d; do
  [ -x "$build/bin/$exe" ] || { echo "run.sh: $build/bin/$exe not found (run make programs)" >&2; exit 1; }
done
[ -d "$edi" ] || { echo "run.sh: $edi: no such folder" >&2; exit 1; }
large=()
for option in "$@"; do
  [ "$option" = "--large" ] && large=(--large)
done

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }
last_rms() {  # the RMSERR of the last accepted model in zhb_ITER_rms.log
  awk '/ITER =/ && !/NEDWN = 0/ { r = $0; sub(/.*RMSERR = */, "", r); sub(/,.*/, "", r) }
       END { printf "%s", (r == "" ? "none" : r) }' "$1"
}

# Every file under OUT_DIR but the list itself, sorted, relative.
files_of() {
  (cd "$1" && find . \( -type f -o -type l \) ! -path "./$stamp" | sed 's|^\./||' | LC_ALL=C sort)
}
# A folder this script made before holds the list of the files it wrote
# ($stamp): it is cleared when it holds nothing else.  Any other folder is
# left to mt2d prepare --force, which replaces only what prepare wrote.
stamp=.survey-run-files
if [ -f "$out/$stamp" ]; then
  extra=$(files_of "$out" | LC_ALL=C comm -23 - "$out/$stamp")
  if [ -n "$extra" ]; then
    echo "run.sh: $out holds files this script did not write ($(echo "$extra" | head -5 | tr '\n' ' ')...):" \
         "move them away or choose another folder" >&2
    exit 1
  fi
  rm -rf "$out"
fi

# An mt2d step: what it prints into LOG.txt, what it says as it goes (its
# stages and bars, on the error stream) into LOG.log; when it fails, the
# end of that log and status 1.
mt2d_step() {  # $1 = LOG (path without extension), then the words after mt2d
  local log=$1
  shift
  if ! "$build/bin/mt2d" "$@" > "$log.txt" 2> "$log.log"; then
    echo "run.sh: mt2d $1 failed; it said (all in $log.log):" >&2
    tail -n 20 "$log.log" | sed 's/^/    /' >&2
    exit 1
  fi
}

start=$(now)
mkdir -p "$(dirname "$out")"
echo "Preparing $edi in $out ..."
mt2d_step "$out.prepare" prepare "$edi" "$out" --force "$@"
mv "$out.prepare.txt" "$out/prepare.txt"
mv "$out.prepare.log" "$out/prepare.log"
out=$(cd "$out" && pwd)
# From here on, whatever happens, the folder lists what this script wrote.
trap 'files_of "$out" > "$out/$stamp"' EXIT
echo "  prepared in $(since "$start") s (summary in $out/prepare.txt)"
start=$(now)
mt2d_step "$out/strike" strike "$edi" --out "$out/strike"
echo "  strike and dimensionality of the data in $out/strike ($(since "$start") s; summary in $out/strike.txt)"
echo "  both inversions, side by side ..."

# Both inversions at once, one thread each (two cores); each writes its
# run time to seconds.txt.
timed() {  # $1 = folder, then the command
  local folder=$1 t0 status=0
  shift
  t0=$(now)
  (cd "$folder" && "$@" > console.txt 2>&1) || status=$?
  since "$t0" > "$folder/seconds.txt"
  return $status
}
# Programs that can write sensitivity.txt do, so that the pictures fade
# what the data do not constrain and reach as deep as the data do.
sens=(--sensitivity)
for exe in kf2d vqn2di; do
  case "$("$build/bin/$exe" --help 2>&1 || true)" in *--sensitivity*) ;; *) sens=() ;; esac
done
# A preparation with --tipper gives vqn2di its tipper file.
tipper=()
[ -f "$out/vqn2di/tipper.dat" ] && tipper=(--tipper tipper.dat)
declare -A job
timed "$out/vqn2di" "$build/bin/vqn2di" "${large[@]}" "${sens[@]}" "${tipper[@]}" --threads 1 &
job[vqn2di]=$!
timed "$out/kf2d" "$build/bin/kf2d" "${large[@]}" "${sens[@]}" --threads 1 "$out/kf2d" kf2d.log &
job[kf2d]=$!
failed=0
for program in vqn2di kf2d; do
  if wait "${job[$program]}"; then
    printf '  %-6s %6s s  final RMSERR %s\n' "$program" "$(cat "$out/$program/seconds.txt")" \
      "$(last_rms "$out/$program/zhb_ITER_rms.log")"
  else
    echo "  $program FAILED; its console ($out/$program/console.txt) ends:" >&2
    tail -n 20 "$out/$program/console.txt" | sed 's/^/    /' >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1

for program in vqn2di kf2d; do
  start=$(now)
  # shellcheck disable=SC2086  # PLOT_OPTIONS holds several words
  mt2d_step "$out/$program/plots" plot "$out/$program" --format png ${PLOT_OPTIONS:-}
  count=$(find "$out/$program/plots" -name '*.png' | wc -l)
  echo "  pictures of $program in $out/$program/plots ($count PNG files, $(since "$start") s)"
done
start=$(now)
# shellcheck disable=SC2086
mt2d_step "$out/compare" compare "$out/vqn2di" "$out/kf2d" --out "$out/compare" --force --format png \
  ${PLOT_OPTIONS:-}
echo "  both runs compared in $out/compare (sections, ratio, fits, rms per site; $(since "$start") s)"
# export-model writes the region the pictures show: PLOT_OPTIONS's --depth
# and --width.
read -r -a plot_words <<< "${PLOT_OPTIONS:-}"
region=()
for ((i = 0; i < ${#plot_words[@]}; i++)); do
  case ${plot_words[i]} in
    --depth|--width) region+=("${plot_words[i]}" "${plot_words[i + 1]:-}"); i=$((i + 1)) ;;
    --depth=*|--width=*) region+=("${plot_words[i]}") ;;
  esac
done
for program in vqn2di kf2d; do
  mt2d_step "$out/$program/export" export "$out/$program" "$out/$program/computed_edi" --force
  mt2d_step "$out/$program/export-model" export-model "$out/$program" --force "${region[@]}"
done
echo "  the final models' responses as EDI files in $out/{vqn2di,kf2d}/computed_edi"
echo "  the final models as georeferenced cells (CSV, VTK) in $out/{vqn2di,kf2d}/model_export"
