#!/usr/bin/env bash
# Whole-process time of opening large recordings, side by side with the
# Python readers of the field (run by hand, not by CI).
#   bench/compare_read.sh [BUILD_DIR] [RUNS]
# Writes a 200 MB int16 ABF 2, a ~200 MB gap-free ATF and the ATF's ABF twin
# with the test suite's own writers, reads each once so it is in the page
# cache, then times alternately, RUNS times each (default 7):
#   ovn-probe read FILE
#   neo.io.AxonIO(FILE).read_block() with every sample touched (Debian's python3-neo)
#   a numpy baseline: np.fromfile of the int16 data section, astype(float32)
#   times the scale, min, max, mean: the least any reader must do
# and prints the medians (wall clock and CPU) and the ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-7}
py=/usr/bin/python3
probe="$build/tools/ovn-probe"
[ -x "$probe" ] && [ -x "$build/bench/write_read_fixtures" ] ||
  cmake --build "$build" --target ovn-probe write_read_fixtures
if ! $py -c 'import neo' 2>/dev/null; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get install -y -qq python3-neo >/dev/null
fi
dir=${TMPDIR:-/tmp}/ovn_compare_read
[ -f "$dir/big_int16.abf" ] && [ -f "$dir/big_gapfree.atf" ] || "$build/bench/write_read_fixtures" "$dir"
for f in "$dir"/big_*; do cat "$f" >/dev/null; done

neo_read='import sys, neo
b = neo.io.AxonIO(sys.argv[1]).read_block(lazy=False)
t = 0.0
for seg in b.segments:
    for a in seg.analogsignals:
        m = a.magnitude
        t += float(m.min()) + float(m.max()) + float(m.mean())
print(t)'
# The data section of an ABF 2 file: block index at byte 236, 512-byte blocks.
numpy_read='import sys, numpy as np
f = sys.argv[1]
h = np.fromfile(f, dtype=np.uint32, count=62)
off = int(h[59]) * 512
x = np.fromfile(f, dtype=np.int16, offset=off).astype(np.float32) * np.float32(0.0030517578)
print(float(x.min()), float(x.max()), float(x.mean()))'

# Runs a command RUNS times alternately with the others and prints the
# median wall-clock and CPU seconds of each.
declare -A wall cpu
time_one() {  # name command...
  local name=$1; shift
  local t tf
  tf=$(mktemp)
  /usr/bin/time -o "$tf" -f '%e %U %S' "$@" >/dev/null 2>&1 || true
  t=$(tail -n 1 "$tf"); rm -f "$tf"
  wall[$name]+="$(echo "$t" | awk '{print $1}') "
  cpu[$name]+="$(echo "$t" | awk '{print $2 + $3}') "
}
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

for ((i = 0; i < runs; ++i)); do
  time_one probe_abf "$probe" read "$dir/big_int16.abf"
  time_one neo_abf $py -c "$neo_read" "$dir/big_int16.abf"
  time_one numpy_abf $py -c "$numpy_read" "$dir/big_int16.abf"
  time_one probe_atf "$probe" read "$dir/big_gapfree.atf"
  time_one neo_atf_twin $py -c "$neo_read" "$dir/big_gapfree.abf"
done

printf '%-14s %10s %10s\n' run wall_s cpu_s
for k in probe_abf neo_abf numpy_abf probe_atf neo_atf_twin; do
  printf '%-14s %10s %10s\n' "$k" "$(echo "${wall[$k]}" | median)" "$(echo "${cpu[$k]}" | median)"
done
ratio() { awk -v a="$(echo "${wall[$1]}" | median)" -v b="$(echo "${wall[$2]}" | median)" 'BEGIN {printf "%.2f", a / b}'; }
echo "neo / probe (200 MB int16 ABF):      $(ratio neo_abf probe_abf)x"
echo "numpy / probe (200 MB int16 ABF):    $(ratio numpy_abf probe_abf)x"
echo "neo on the ABF twin / probe on ATF:  $(ratio neo_atf_twin probe_atf)x"
echo "peak resident memory of the probe on the ABF:"
/usr/bin/time -f '  %M KB' "$probe" read "$dir/big_int16.abf" 2>&1 >/dev/null | tail -n 1
