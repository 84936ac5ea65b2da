#!/usr/bin/env bash
# Opening large recordings and a plate spike list, side by side with the
# Python readers of the field (run by hand, not by CI).
#   bench/compare_read.sh [BUILD_DIR] [RUNS]
# Writes a 200 MB int16 ABF 2 (100 million samples), a ~200 MB gap-free ATF
# and the ATF's ABF twin with the test suite's own writers, reads each once
# so it is in the page cache, then measures, RUNS times each (default 7),
# alternating the commands of a part within the same minutes:
#
# 1. Whole process, cold memory on both sides (what a user waits for):
#      ovn-probe read FILE
#      ovn-probe analyse --task 2 FILE  the 100 M-sample recording opened in
#                                       the mEPSC task (reader, checks, trace
#                                       preparation, detection)
#      neo.io.AxonIO(FILE).read_block() with every sample touched (python3-neo)
#      numpy: np.fromfile of the int16 data section, astype(float32) times the
#      scale, min, max, mean: the least any reader must do
#    Medians of wall clock and CPU seconds and of peak resident memory.
# 2. In one process, warm memory on both sides: one untimed read, then RUNS
#    timed reads, median. The program's side is read_in_process (the stores
#    keep their pages between reads); the Python side runs with
#    MALLOC_MMAP_MAX_=0 and MALLOC_TRIM_THRESHOLD_ at its maximum, so a freed
#    array's pages are reused by the next read instead of being returned
#    and committed afresh. Neither side pays its start-up here. The window's
#    repeated open (which gives the previous recording's pages back first)
#    is timed beside them.
# 3. The 48-well plate spike list (plate1_DIV3_spike_list.csv):
#      ovn-probe analyse --task 3 LIST   counts, rates and the whole
#                                        multi-unit chain of every well
#      pandas: read_csv, per electrode the count, the rate and the mean,
#      median, S.D. and CV of the inter-spike intervals
#    Medians of wall clock and peak resident memory; the counts and rates of
#    both compared electrode by electrode.
# 4. Resident memory of one process through opens in the mEPSC task
#    (open_memory): the 100 M-sample ABF, a refused file, the ABF again, then
#    a small recording (File_axon_1.abf).
# Ratios are of medians. The machine may be shared: the alternation keeps
# both sides under the same load, but say so when quoting the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-7}
py=/usr/bin/python3
probe="$build/tools/ovn-probe"
inproc="$build/bench/read_in_process"
[ -x "$probe" ] && [ -x "$build/bench/write_read_fixtures" ] && [ -x "$inproc" ] &&
  [ -x "$build/bench/open_memory" ] ||
  cmake --build "$build" --target ovn-probe write_read_fixtures read_in_process open_memory
if ! $py -c 'import neo, pandas' 2>/dev/null; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get install -y -qq python3-neo python3-pandas >/dev/null
fi
dir=${TMPDIR:-/tmp}/ovn_compare_read
[ -f "$dir/big_int16.abf" ] && [ -f "$dir/big_gapfree.atf" ] || "$build/bench/write_read_fixtures" "$dir"
for f in "$dir"/big_*; do cat "$f" >/dev/null; done
# The real recordings: OVN_SHARED_DIR of the build (../shared by default).
shared=$(sed -n 's/^OVN_SHARED_DIR:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
recordings=${shared:-../shared}/data/recordings
plate=$recordings/plate1_DIV3_spike_list.csv
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

# The Python side's warm memory: freed blocks stay in the process.
warm_py=(env MALLOC_MMAP_MAX_=0 MALLOC_TRIM_THRESHOLD_=18446744073709551615 $py)

neo_read='import sys, neo
def read(f):
    b = neo.io.AxonIO(f).read_block(lazy=False)
    t = 0.0
    for seg in b.segments:
        for a in seg.analogsignals:
            m = a.magnitude
            t += float(m.min()) + float(m.max()) + float(m.mean())
    return t
'
# The data section of an ABF 2 file: block index at byte 236, 512-byte blocks.
# The scale is write_read_fixtures' gain: an ADC range of 10 V over 32768
# steps and an instrument scale of 0.01 V/pA, 10 / 32768 / 0.01 pA a step.
numpy_read='import sys, numpy as np
def read(f):
    h = np.fromfile(f, dtype=np.uint32, count=62)
    off = int(h[59]) * 512
    x = np.fromfile(f, dtype=np.int16, offset=off).astype(np.float32) * np.float32(10 / 32768 / 0.01)
    return float(x.min()) + float(x.max()) + float(x.mean())
'
once='
print(read(sys.argv[1]))'
# One untimed read, then argv[2] timed reads: the median and the runs.
loop='
import time
read(sys.argv[1])
s = []
for _ in range(int(sys.argv[2])):
    t0 = time.perf_counter()
    read(sys.argv[1])
    s.append(time.perf_counter() - t0)
m = sorted(s)
n = len(m)
print("%.4f" % (m[n // 2] if n % 2 else (m[n // 2 - 1] + m[n // 2]) / 2), " ".join("%.4f" % x for x in s))'
pandas_plate='import sys, json
import pandas as pd
d = pd.read_csv(sys.argv[1], usecols=[2, 3], header=0, names=["t", "el"], dtype={"el": "string"})
d["t"] = pd.to_numeric(d["t"], errors="coerce")
duration = float(d["t"].max()) * 1.005  # the last spike plus 0.5 %, as the program takes it
d = d.dropna().sort_values(["el", "t"], kind="stable")
d["isi"] = d.groupby("el")["t"].diff()
g = d.groupby("el")
s = pd.DataFrame({"spikes": g["t"].size(), "isi_mean": g["isi"].mean(),
                  "isi_median": g["isi"].median(), "isi_sd": g["isi"].std()})
s["rate_hz"] = s["spikes"] / duration
s["isi_cv"] = s["isi_sd"] / s["isi_mean"]
json.dump({k: [int(r.spikes), float(r.rate_hz), float(r.isi_mean), float(r.isi_median),
               float(r.isi_cv)] for k, r in s.iterrows()}, sys.stdout)'

# Runs a command and keeps its wall-clock and CPU seconds and peak resident
# memory (KB) under `name`; its standard output goes to $tmp/name.out.
declare -A wall cpu rss
time_one() {  # name command...
  local name=$1; shift
  local tf=$tmp/time t
  /usr/bin/time -o "$tf" -f '%e %U %S %M' "$@" >"$tmp/$name.out" 2>/dev/null || true
  t=$(tail -n 1 "$tf")
  wall[$name]+="$(echo "$t" | awk '{print $1}') "
  cpu[$name]+="$(echo "$t" | awk '{print $2 + $3}') "
  rss[$name]+="$(echo "$t" | awk '{print $4}') "
}
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
med() { echo "${!1}" | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
row() {  # name
  printf '%-16s %9s %9s %10s\n' "$1" "$(echo "${wall[$1]}" | median)" \
    "$(echo "${cpu[$1]}" | median)" "$(echo "${rss[$1]}" | median | awk '{printf "%.1f", $1 / 1024}')"
}
wmed() { echo "${wall[$1]}" | median; }
rmed() { echo "${rss[$1]}" | median; }

echo "== 1. whole process, cold memory ($runs runs each, alternated)"
abf=$dir/big_int16.abf
for ((i = 0; i < runs; ++i)); do
  time_one probe_abf "$probe" read "$abf"
  time_one probe_mepsc "$probe" analyse --task 2 "$abf"
  time_one neo_abf $py -c "$neo_read$once" "$abf"
  time_one numpy_abf $py -c "$numpy_read$once" "$abf"
  time_one probe_atf "$probe" read "$dir/big_gapfree.atf"
  time_one neo_atf_twin $py -c "$neo_read$once" "$dir/big_gapfree.abf"
done
printf '%-16s %9s %9s %10s\n' run wall_s cpu_s peak_MiB
for k in probe_abf probe_mepsc neo_abf numpy_abf probe_atf neo_atf_twin; do row $k; done
echo "neo / probe read (200 MB int16 ABF):       $(ratio "$(wmed neo_abf)" "$(wmed probe_abf)")x"
echo "numpy / probe read (200 MB int16 ABF):     $(ratio "$(wmed numpy_abf)" "$(wmed probe_abf)")x"
echo "neo on the ABF twin / probe on the ATF:    $(ratio "$(wmed neo_atf_twin)" "$(wmed probe_atf)")x"
echo "mEPSC open / probe read (100 M samples):   $(ratio "$(wmed probe_mepsc)" "$(wmed probe_abf)")x"

echo
echo "== 2. in one process, warm memory (median of $runs reads after one untimed read)"
declare -A inner
for k in probe_abf probe_reopen neo_abf numpy_abf probe_atf neo_atf_twin; do inner[$k]=""; done
keep() { inner[$1]+="$(head -n 1 "$tmp/$1.out" | awk '{print $1}') "; }
time_one probe_abf "$inproc" "$abf" "$runs"; keep probe_abf
time_one probe_reopen "$inproc" "$abf" "$runs" --open 2; keep probe_reopen
time_one neo_abf "${warm_py[@]}" -c "$neo_read$loop" "$abf" "$runs"; keep neo_abf
time_one numpy_abf "${warm_py[@]}" -c "$numpy_read$loop" "$abf" "$runs"; keep numpy_abf
time_one probe_atf "$inproc" "$dir/big_gapfree.atf" "$runs"; keep probe_atf
time_one neo_atf_twin "${warm_py[@]}" -c "$neo_read$loop" "$dir/big_gapfree.abf" "$runs"; keep neo_atf_twin
imed() { echo "${inner[$1]}" | median; }
printf '%-16s %9s\n' read median_s
for k in probe_abf probe_reopen neo_abf numpy_abf probe_atf neo_atf_twin; do
  printf '%-16s %9s\n' "$k" "$(imed $k)"
done
echo "(probe_reopen: the mEPSC open sequence again, which gives the pages back first)"
echo "neo / probe (200 MB int16 ABF):            $(ratio "$(imed neo_abf)" "$(imed probe_abf)")x"
echo "numpy / probe (200 MB int16 ABF):          $(ratio "$(imed numpy_abf)" "$(imed probe_abf)")x"
echo "neo on the ABF twin / probe on the ATF:    $(ratio "$(imed neo_atf_twin)" "$(imed probe_atf)")x"

echo
echo "== 3. plate spike list $(basename "$plate") ($runs runs each, alternated)"
for ((i = 0; i < runs; ++i)); do
  time_one probe_plate "$probe" analyse --task 3 "$plate"
  time_one pandas_plate $py -c "$pandas_plate" "$plate"
done
printf '%-16s %9s %9s %10s\n' run wall_s cpu_s peak_MiB
for k in probe_plate pandas_plate; do row $k; done
echo "pandas / probe wall clock:                 $(ratio "$(wmed pandas_plate)" "$(wmed probe_plate)")x"
echo "probe / pandas peak resident memory:       $(ratio "$(rmed probe_plate)" "$(rmed pandas_plate)")x"
$py - "$tmp/probe_plate.out" "$tmp/pandas_plate.out" <<'PY'
import json, sys
probe = json.load(open(sys.argv[1]))
ref = json.load(open(sys.argv[2]))
mine = {}
for w in probe.get("wells", []):
    for e in w["electrodes"]:
        if e["spikes"]:
            mine[e["name"]] = (e["spikes"], e["rate_hz"])
same = [k for k in ref if k in mine and mine[k][0] == ref[k][0]
        and abs(mine[k][1] - ref[k][1]) <= 1e-6 * max(1.0, ref[k][1])]
print(f"counts and rates agree on {len(same)} of {len(ref)} electrodes with spikes "
      f"(probe: {len(mine)})")
PY

echo
echo "== 4. resident memory through opens in the mEPSC task"
"$build/bench/open_memory" "$abf" "$recordings/File_axon_1.abf" "$recordings/2020_03_02_0000.abf"
