#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a short time on its seed
# corpus.  New inputs the fuzzer finds go to a scratch copy; the committed
# corpus is left as it is.  A crash, a sanitizer report, a hang (10 s) or an
# allocation beyond 2 GB fails the script; the input that caused it is kept
# in $BUILD_FUZZ/artifacts/ (reproduce with: build-fuzz/bin/fuzz_<target> FILE).
#
# Usage: .ci/fuzz.sh [TARGET...]   (default: every target)
#   FUZZ_SECONDS  time per target (default 30)
#   BUILD_FUZZ    build directory (default build-fuzz)
#   JOBS          parallel build jobs (default nproc)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
build=${BUILD_FUZZ:-build-fuzz}
case "$build" in /*) ;; *) build="$top/$build" ;; esac
seconds=${FUZZ_SECONDS:-30}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
  -DMT2D_FUZZ=ON -DMT2D_TESTS=OFF -DMT2D_BENCH=OFF
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi
cmake --build "$build" -j "$jobs" --target $(printf 'fuzz_%s ' "${targets[@]}")

mkdir -p "$build/artifacts"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/mt2d-fuzz-corpus.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
for t in "${targets[@]}"; do
  mkdir -p "$scratch/$t"
  log="$build/artifacts/$t.log"
  if ! "$build/bin/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
      "$scratch/$t" "$top/fuzz/corpus/$t" > "$log" 2>&1; then
    tail -n 80 "$log" >&2
    echo "fuzz.sh: $t failed; its input and log are in $build/artifacts/" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "fuzz.sh: $t: $runs runs in $seconds s, no failure"
done
