#!/bin/sh
# The mEPSC FIR filter beside scipy.signal.oaconvolve on the same trace and
# kernel: the 10-minute 20 kHz synthetic trace of bench_mepsc.cpp (12 M
# samples) and the 1,281-tap 1 kHz low-pass of the same design.
#
#   bench/compare_fir.sh [BUILD_DIR] [RUNS]     (defaults: build, 5)
#
# RUNS rounds, each running the program's filter (BM_FirFilter, 1 and 8
# workers) and then scipy (one thread; eight threads) in turn, so that both
# sides see the same load; prints every round's times and ratios, then the
# medians. scipy gets float32 data (its fastest: single-precision
# transforms; the program transforms in double). Eight threads for scipy is
# the faster of oaconvolve under scipy.fft.set_workers(8) and eight
# concurrent oaconvolve calls on overlapping slices of the trace.
#
# Fair terms: the benchmark program reuses its reserved, already touched
# blocks, so Python gets warm memory too: glibc keeps freed blocks in the
# heap (MALLOC_MMAP_MAX_=0 and large trim and top pad thresholds), every
# measurement runs once untimed first, and each result goes into an array
# allocated once. OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE are unset for
# Python (they slow numpy; the transforms here do not use BLAS anyway).
set -eu
BUILD=${1:-build}
RUNS=${2:-5}
BENCH="$BUILD/bench/bench_mepsc"
[ -x "$BENCH" ] || { echo "build bench_mepsc first ($BENCH)" >&2; exit 2; }
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT INT TERM
"$BENCH" --mepsc_dump="$TMP/trace.f32" > /dev/null
r=1
while [ "$r" -le "$RUNS" ]; do
  "$BENCH" --benchmark_filter='BM_FirFilter' --benchmark_format=json --benchmark_min_time=2 \
    > "$TMP/bench$r.json" 2> /dev/null
  env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE MALLOC_MMAP_MAX_=0 \
    MALLOC_TRIM_THRESHOLD_=4294967296 MALLOC_TOP_PAD_=1073741824 OMP_NUM_THREADS=1 \
    /usr/bin/python3 - "$TMP/trace.f32" > "$TMP/py$r.json" <<'PY'
import json
import sys
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import scipy.fft
from scipy.signal import oaconvolve

x = -np.fromfile(sys.argv[1], dtype="<f4")
i = np.arange(1281)
w = 0.42 - 0.5 * np.cos(2 * np.pi * i / 1280) + 0.08 * np.cos(4 * np.pi * i / 1280)
h = w * 2 * 0.05 * np.sinc(2 * 0.05 * (i - 640))
h = (h / h.sum()).astype(np.float32)
out = np.empty_like(x)
pool = ThreadPoolExecutor(8)
n = len(x)
cuts = [640 + k * (n - 1280) // 8 for k in range(9)]


def one():
    out[:] = oaconvolve(x, h, "same")


def workers8():
    with scipy.fft.set_workers(8):
        out[:] = oaconvolve(x, h, "same")


def slice_(k):
    a, b = cuts[k], cuts[k + 1]
    out[a:b] = oaconvolve(x[a - 640:b + 640], h, "valid")


def slices8():
    list(pool.map(slice_, range(8)))


def best(fn, reps=3):
    fn()  # untimed: first touches
    t = []
    for _ in range(reps):
        t0 = time.perf_counter()
        fn()
        t.append(time.perf_counter() - t0)
    return min(t)


t1 = best(one)
tw = best(workers8)
ts = best(slices8)
json.dump({"one": t1, "workers8": tw, "slices8": ts, "eight": min(tw, ts)}, sys.stdout)
PY
  uptime | sed 's/.*load/load/' > "$TMP/load$r"
  r=$((r + 1))
done
/usr/bin/python3 - "$TMP" "$RUNS" <<'PY'
import json
import statistics
import sys

tmp, runs = sys.argv[1], int(sys.argv[2])
rows = []
for r in range(1, runs + 1):
    b = {x["name"]: x["real_time"] / 1e3 for x in json.load(open(f"{tmp}/bench{r}.json"))["benchmarks"]}
    p = json.load(open(f"{tmp}/py{r}.json"))
    load = open(f"{tmp}/load{r}").read().strip()
    c1, c8 = b["BM_FirFilter/1/real_time"], b["BM_FirFilter/8/real_time"]
    rows.append((c1, c8, p["one"], p["eight"], p["one"] / c1, p["eight"] / c8, c1 / c8))
    print(f"round {r}: program 1 worker {c1:.3f} s, 8 workers {c8:.3f} s; oaconvolve 1 thread "
          f"{p['one']:.3f} s, 8 threads {p['eight']:.3f} s (set_workers {p['workers8']:.3f}, "
          f"slices {p['slices8']:.3f}); oaconvolve/program: 1 {p['one'] / c1:.2f}x, "
          f"8 {p['eight'] / c8:.2f}x; ({load})")
med = [statistics.median(c) for c in zip(*rows)]
print(f"medians of {runs} rounds: program 1 worker {med[0]:.3f} s, 8 workers {med[1]:.3f} s; "
      f"oaconvolve 1 thread {med[2]:.3f} s, 8 threads {med[3]:.3f} s")
print(f"ratio oaconvolve/program (median of the rounds' ratios): one thread {med[4]:.2f}x, "
      f"eight threads {med[5]:.2f}x; program 8 workers against 1: {med[6]:.2f}x")
PY
