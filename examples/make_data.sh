#!/usr/bin/env bash
# Regenerates the synthetic data of the inversion examples from the
# programs themselves:
#   kf2d    the forward run of kf2d_forward (the true model, NEXEC = 1) lists
#           the responses of every receiver and frequency in ot2dmt; they
#           become datinmt of kf2d_inversion and kf2d_generated_rows;
#   vqn2di  a maxit = 0 run of synthetic/vqn2di_true (the true model)
#           writes its responses to true_000.rit; they become tm.dat and
#           te.dat of vqn2di_inversion; a second run with --tipper writes
#           the tipper too, which becomes tipper.dat.
# The data are the computed responses without noise, with the errors below.
# Runs in a scratch directory; only the data files in the source tree change.
#
# Usage: examples/make_data.sh [BUILD_DIR]   (default: build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$top/$build" ;; esac
ex="$top/examples"
for exe in kf2d vqn2di; do
  [ -x "$build/bin/$exe" ] || { echo "make_data.sh: $build/bin/$exe not found (run make build)" >&2; exit 1; }
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/mt2d-data.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Errors of the kf2d data: log10 of the apparent resistivity, phase in
# degrees, tipper (one error for both parts).
RHO_ERR=0.02 PHASE_ERR=1.2 TIPPER_ERR=0.02

# --- kf2d: forward run of the true model ---------------------------------
mkdir "$scratch/kf2d"
cp "$ex/kf2d_forward/in2dmt" "$scratch/kf2d/"
(cd "$scratch/kf2d" && "$build/bin/kf2d" > console) || {
  echo "make_data.sh: kf2d forward run failed:" >&2; cat "$scratch/kf2d/console" >&2; exit 1; }

# The field tables of ot2dmt: per frequency a TE and a TM table, one record
# "(I3,I4,F12.1,8F10.5,2X,E11.4,F7.2,F12.1,I4)" per receiver (the tipper is
# the fourth complex value of a TE record).  datinmt holds one block per
# receiver; the TM phase is written 180 degrees below the listed one, since
# kf2d adds 180 when it reads it.
awk -v er="$RHO_ERR" -v ep="$PHASE_ERR" -v et="$TIPPER_ERR" '
  /^        FREQUENCY / { nf++; sub(/.*:/, ""); freq[nf] = $1 + 0; mode = ""; next }
  /^NRC NRN/ { mode = (index($0, "RE(EXN)") ? "TE" : "TM"); next }
  mode != "" && length($0) >= 119 && substr($0, 1, 3) ~ /[0-9]/ {
    ir = substr($0, 1, 3) + 0; if (ir > nr) nr = ir
    rho = substr($0, 102, 11) + 0; ph = substr($0, 113, 7) + 0
    if (mode == "TE") { rxy[nf, ir] = rho; pxy[nf, ir] = ph
                        kr[nf, ir] = substr($0, 80, 10) + 0; ki[nf, ir] = substr($0, 90, 10) + 0 }
    else { ryx[nf, ir] = rho; pyx[nf, ir] = ph }
  }
  END {
    print nr
    for (ir = 1; ir <= nr; ir++) {
      printf "SITE%02d\n%d\n%d\n", ir, ir, nf
      for (f = 1; f <= nf; f++) {
        printf "0. 0. %.4E %s %.7g\n", rxy[f, ir], er, 1.0 / freq[f]
        printf "%.4E %s 0. 0.\n", ryx[f, ir], er
        printf "0. 0. %.2f %s\n", pxy[f, ir], ep
        printf "%.2f %s 0. 0.\n", pyx[f, ir] - 180.0, ep
        printf "0. 0. 0. %.5f %.5f %s\n", kr[f, ir], ki[f, ir], et
      }
    }
  }' "$scratch/kf2d/ot2dmt" > "$scratch/datinmt"
for case in kf2d_inversion kf2d_generated_rows; do
  cp "$scratch/datinmt" "$ex/$case/datinmt"
done

# --- vqn2di: maxit = 0 run of the true model -------------------------------
cp -r "$ex/synthetic/vqn2di_true" "$scratch/vqn2di"
(cd "$scratch/vqn2di" && "$build/bin/vqn2di" > console) || {
  echo "make_data.sh: vqn2di run of the true model failed:" >&2; cat "$scratch/vqn2di/console" >&2; exit 1; }

# Iteration file: per station a record "site  p", then per period
# "(5(1X,E10.4))": period, TM apparent resistivity and phase, TE apparent
# resistivity and phase.  Data file: number of sites; per site the number of
# periods and the factor 1.0; per period: period, (apparent resistivity,
# phase), relative error of the apparent resistivity, phase error in radians.
to_data() {  # $1 = 2 for TM, 4 for TE
  awk -v c="$1" '
    /^site / { ns++; np[ns] = 0; next }
    ns > 0 && /iteration/ { exit }
    ns > 0 && NF == 5 { n = ++np[ns]; line[ns, n] = sprintf("%s (%s,%s) 0.05 0.025", $1, $c, $(c + 1)) }
    END {
      print ns
      for (s = 1; s <= ns; s++) {
        printf "%d 1.0\n", np[s]
        for (q = 1; q <= np[s]; q++) print line[s, q]
      }
    }' "$scratch/vqn2di/true_000.rit"
}
to_data 2 > "$ex/vqn2di_inversion/tm.dat"
to_data 4 > "$ex/vqn2di_inversion/te.dat"

# The tipper: the same run with --tipper, whose response records have two
# more values, Re and Im Tzy in kf2d's sign.  Tipper file: number of sites;
# per site its model column (record 3 of the iteration file) and number of
# periods; per period: period, (Re,Im), the errors of both parts.
TZY_ERR=0.02
cp -r "$ex/synthetic/vqn2di_true" "$scratch/vqn2di_tipper"
(cd "$scratch/vqn2di_tipper" && "$build/bin/vqn2di" --tipper sites_tipper.dat > console) || {
  echo "make_data.sh: vqn2di run of the true model with the tipper failed:" >&2
  cat "$scratch/vqn2di_tipper/console" >&2; exit 1; }
awk -v et="$TZY_ERR" '
  NR == 3 { for (k = 1; k <= NF; k++) col[k] = $k }
  /^site / { ns++; np[ns] = 0; next }
  ns > 0 && /iteration/ { exit }
  ns > 0 && NF == 7 { n = ++np[ns]; line[ns, n] = sprintf("%s (%s,%s) %s %s", $1, $6, $7, et, et) }
  END {
    print ns
    for (s = 1; s <= ns; s++) {
      printf "%d %d\n", col[s], np[s]
      for (q = 1; q <= np[s]; q++) print line[s, q]
    }
  }' "$scratch/vqn2di_tipper/true_000.rit" > "$ex/vqn2di_inversion/tipper.dat"
echo "make_data.sh: data written to kf2d_inversion, kf2d_generated_rows and vqn2di_inversion"
