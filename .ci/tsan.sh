#!/usr/bin/env bash
# ThreadSanitizer run of the threaded paths: builds the programs and the
# test suites with -fsanitize=thread into build-tsan/ (or BUILD_DIR) and runs
# the tests that use several workers: the pool itself, the kf2d loop and the
# vqn2di evaluation in process, the direct solver's workers factoring side
# by side (MUMPS itself is not instrumented: that its copies share nothing
# is what DirectSolver.WorkersSideBySideGetWhatOneWorkerGets checks), and
# both executables with 1, 2, 3 and 16 threads.  A data race ends the
# program that met it with a report and status 66, and so fails its test.
#
# Usage: .ci/tsan.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tsan}
jobs=${JOBS:-2}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMT2D_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -g" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
cmake --build "$build" -j "$jobs" --target parallel_tests kf2d_tests vqn2di_tests e2e_tests
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}"
ctest --test-dir "$build" --output-on-failure -j "$jobs" \
  -R '^(Pool|ThreadCount|Threads|InversionLoop|Modes/Workers|DirectSolver)\.'
