#!/usr/bin/env bash
# Installs the Debian packages that are missing for `run` (build and run the
# programs and the Python companion) or `test` (also the test and fuzzing
# tools).  As root it installs them with apt-get; otherwise it prints the one
# apt-get line to run and stops with status 1.
#
# When another package manager (apt-get, unattended-upgrades, dpkg) holds
# the package database, it says so and waits for it, up to
# INSTALL_DEPS_WAIT seconds (default 600), before installing.
#
# Usage: tools/install-deps.sh run|test
#        tools/install-deps.sh wait     only waits for the package database
# INSTALL_DEPS_LOCKS (space-separated files) replaces the lock files watched.
set -euo pipefail
run_pkgs=(g++ cmake make libmumps-seq-dev python3 python3-numpy python3-pyproj python3-matplotlib python3-dask python3-distributed)
test_pkgs=(libgtest-dev libbenchmark-dev python3-pytest python3-hypothesis python3-psutil python3-venv python3-pip clang libclang-rt-14-dev)
wait_limit=${INSTALL_DEPS_WAIT:-600}
read -r -a locks <<< "${INSTALL_DEPS_LOCKS:-/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock}"

# The process holding a lock on FILE, from /proc/locks ("?" for a lock
# of an open file description, which has no process), or nothing when the
# file is free.
holder() {
  local inode
  inode=$(stat -c %i "$1" 2>/dev/null) || return 0
  awk -v inode="$inode" '{
      for (i = 1; i <= NF; i++) if ($i ~ /^[0-9a-f]+:[0-9a-f]+:[0-9]+$/) {
        split($i, id, ":"); if (id[3] == inode) { print ($(i - 1) > 0 ? $(i - 1) : "?"); exit } } }' /proc/locks
}

# "process PID (NAME)", or "another process" when the lock has no process.
who() {
  if [ "$1" = "?" ]; then echo "another process"; else echo "process $1 ($(ps -o comm= -p "$1" 2>/dev/null || echo gone))"; fi
}

# Waits until no lock of the package database is held; status 1 after
# wait_limit seconds.
wait_for_package_manager() {
  local start=$SECONDS said="" lock pid
  while :; do
    pid=""
    for lock in "${locks[@]}"; do
      pid=$(holder "$lock")
      [ -z "$pid" ] || break
    done
    [ -n "$pid" ] || return 0
    if [ $((SECONDS - start)) -ge "$wait_limit" ]; then
      echo "install-deps: $lock is still held by $(who "$pid")" \
           "after $((SECONDS - start)) s; run make again when it has finished (INSTALL_DEPS_WAIT sets the wait)" >&2
      return 1
    fi
    if [ "$said" != "$pid" ]; then
      echo "install-deps: waiting for $(who "$pid")," \
           "which holds $lock (at most ${wait_limit} s)" >&2
      said=$pid
    fi
    sleep 1
  done
}

case "${1:-}" in
  run) want=("${run_pkgs[@]}") ;;
  test) want=("${run_pkgs[@]}" "${test_pkgs[@]}") ;;
  wait) wait_for_package_manager; exit $? ;;
  *) echo "usage: $0 run|test|wait" >&2; exit 2 ;;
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
  # apt-get waits for the lock too, should another manager take it between
  # the check and the call.
  apt_get() {
    wait_for_package_manager || return 1
    apt-get -o DPkg::Lock::Timeout="$wait_limit" "$@"
  }
  apt_get install -y --no-install-recommends "${missing[@]}" \
    || { apt_get update && apt_get install -y --no-install-recommends "${missing[@]}"; }
else
  echo "install-deps: these Debian packages are missing: ${missing[*]}" >&2
  echo "install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
