#!/usr/bin/env bash
# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# (g++, the project's compiler): the first report ends the test that made it
# with a failure.  The array bounds assertions stay on: the Release flags carry
# no NDEBUG, which this script checks.
#
# Usage: .ci/sanitize.sh   (BUILD_ASAN: build directory, default build-asan;
#                           JOBS: parallel jobs, default nproc)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_ASAN:-build-asan}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# (-Wno-maybe-uninitialized: g++ 12 warns wrongly in its own <regex> when
# instrumenting for AddressSanitizer.)
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -Wno-maybe-uninitialized"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMT2D_BENCH=OFF \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
if grep -q -- '-DNDEBUG' "$build/compile_commands.json"; then
  echo "sanitize.sh: NDEBUG is set: the array bounds assertions would be off" >&2
  exit 1
fi
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The Python companion's tests drive the instrumented programs too; the ones
# marked slow (the survey example's inversions, the campaigns on a Dask
# cluster) ran in the plain build already and would take most of CI's time
# here.
export PYTEST_ADDOPTS="-m 'not slow'"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
