#!/usr/bin/env bash
# Installs the Debian packages that are missing for `run` (build and run the
# programs and the Python companion) or `test` (also the test and fuzzing
# tools).  As root it installs them with apt-get; otherwise it prints the one
# apt-get line to run and stops with status 1.
#
# Usage: tools/install-deps.sh run|test
set -euo pipefail
run_pkgs=(g++ cmake make libmumps-seq-dev python3 python3-numpy python3-pyproj python3-matplotlib python3-dask python3-distributed)
test_pkgs=(libgtest-dev libbenchmark-dev python3-pytest python3-hypothesis python3-psutil python3-venv python3-pip clang libclang-rt-14-dev)
case "${1:-}" in
  run) want=("${run_pkgs[@]}") ;;
  test) want=("${run_pkgs[@]}" "${test_pkgs[@]}") ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac
missing=()
for p in "${want[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends "${missing[@]}" \
    || { apt-get update && apt-get install -y --no-install-recommends "${missing[@]}"; }
else
  echo "install-deps: these Debian packages are missing: ${missing[*]}" >&2
  echo "install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
