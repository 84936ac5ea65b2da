#!/bin/sh
# The 400-frequency plate spectra beside scipy's chirp-z transform on the
# same data: the SDFs of bench_mua.cpp's 48-well plate (16 electrodes a
# well, 30,000 bins of 20 ms, each less its mean rate), 48 x 16 spectra at
# f_i = 0.01 Hz + i x 0.005 Hz, i = 0 .. 399.
#
#   bench/compare_plate.sh [BUILD_DIR] [RUNS]     (defaults: build, 5)
#
# RUNS rounds, each running the program's spectra (BM_PlateSpectra, the
# wells on 1 and 8 threads) and then scipy.signal.CZT (one thread; eight
# threads), so that both sides see the same load; prints every round's
# times and ratios, then the medians, and the plate chain with its spectra
# on 1 and 8 workers (BM_PlateChain, one run) for scale. scipy's eight
# threads are the faster of the transform under scipy.fft.set_workers(8)
# and eight concurrent transforms of slices of the rows. Both sides
# transform in double precision; the largest difference between the two
# sides' amplitudes, relative to each spectrum's peak, is printed too.
#
# Fair terms: the program reuses its buffers and cached transform set-up,
# so Python gets warm memory and a prepared CZT object too (glibc keeps
# freed blocks: MALLOC_MMAP_MAX_=0 and large trim and top pad thresholds;
# every measurement runs once untimed first; results go into arrays
# allocated once). OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE are unset for
# Python.
set -eu
BUILD=${1:-build}
RUNS=${2:-5}
BENCH="$BUILD/bench/bench_mua"
[ -x "$BENCH" ] || { echo "build bench_mua first ($BENCH)" >&2; exit 2; }
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT INT TERM
"$BENCH" --plate_dump="$TMP/plate.bin"
r=1
while [ "$r" -le "$RUNS" ]; do
  "$BENCH" --benchmark_filter='BM_PlateSpectra' --benchmark_format=json --benchmark_min_time=2 \
    > "$TMP/bench$r.json" 2> /dev/null
  env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE MALLOC_MMAP_MAX_=0 \
    MALLOC_TRIM_THRESHOLD_=4294967296 MALLOC_TOP_PAD_=1073741824 OMP_NUM_THREADS=1 \
    /usr/bin/python3 - "$TMP/plate.bin" > "$TMP/py$r.json" <<'PY'
import json
import sys
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import scipy.fft
from scipy.signal import CZT

raw = open(sys.argv[1], "rb").read()
wells, electrodes, bins = np.frombuffer(raw, dtype="<i4", count=3)
first, step = np.frombuffer(raw, dtype="<f8", count=2, offset=12)
x = np.frombuffer(raw, dtype="<f4", offset=28).reshape(wells * electrodes, bins).astype(np.float64)
czt = CZT(bins, 400, w=np.exp(-2j * np.pi * step), a=np.exp(2j * np.pi * first))
amp = np.empty((x.shape[0], 400))
pool = ThreadPoolExecutor(8)
rows = x.shape[0]
cuts = [k * rows // 8 for k in range(9)]


def one():
    amp[:] = np.abs(czt(x))


def workers8():
    with scipy.fft.set_workers(8):
        amp[:] = np.abs(czt(x))


def part(k):
    a, b = cuts[k], cuts[k + 1]
    amp[a:b] = np.abs(czt(x[a:b]))


def slices8():
    list(pool.map(part, range(8)))


def best(fn, reps=3):
    fn()
    t = []
    for _ in range(reps):
        t0 = time.perf_counter()
        fn()
        t.append(time.perf_counter() - t0)
    return min(t)


t1 = best(one)
tw = best(workers8)
ts = best(slices8)
ours = np.fromfile(sys.argv[1] + ".amp", dtype="<f4").reshape(amp.shape).astype(np.float64)
diff = float((np.abs(ours - amp).max(axis=1) / amp.max(axis=1)).max())
json.dump({"one": t1, "workers8": tw, "slices8": ts, "eight": min(tw, ts), "diff": diff},
          sys.stdout)
PY
  uptime | sed 's/.*load/load/' > "$TMP/load$r"
  r=$((r + 1))
done
"$BENCH" --benchmark_filter='BM_PlateChain/workers:(1|8)' --benchmark_format=json \
  > "$TMP/chain.json" 2> /dev/null
uptime | sed 's/.*load/load/' > "$TMP/loadchain"
/usr/bin/python3 - "$TMP" "$RUNS" <<'PY'
import json
import statistics
import sys

tmp, runs = sys.argv[1], int(sys.argv[2])
rows = []
for r in range(1, runs + 1):
    b = {x["name"].split("/real_time")[0]: x["real_time"] / 1e3
         for x in json.load(open(f"{tmp}/bench{r}.json"))["benchmarks"]}
    p = json.load(open(f"{tmp}/py{r}.json"))
    load = open(f"{tmp}/load{r}").read().strip()
    c1, c8 = b["BM_PlateSpectra/threads:1"], b["BM_PlateSpectra/threads:8"]
    rows.append((c1, c8, p["one"], p["eight"], p["one"] / c1, p["eight"] / c8, c1 / c8))
    print(f"round {r}: program 1 thread {c1:.3f} s, 8 threads {c8:.3f} s; scipy CZT 1 thread "
          f"{p['one']:.3f} s, 8 threads {p['eight']:.3f} s (set_workers {p['workers8']:.3f}, "
          f"slices {p['slices8']:.3f}); scipy/program: 1 {p['one'] / c1:.2f}x, "
          f"8 {p['eight'] / c8:.2f}x; program 8 against 1 {c1 / c8:.2f}x ({load})")
med = [statistics.median(c) for c in zip(*rows)]
print(f"medians of {runs} rounds: program 1 thread {med[0]:.3f} s, 8 threads {med[1]:.3f} s; "
      f"scipy CZT 1 thread {med[2]:.3f} s, 8 threads {med[3]:.3f} s")
print(f"ratio scipy/program (median of the rounds' ratios): one thread {med[4]:.2f}x, "
      f"eight threads {med[5]:.2f}x; program 8 threads against 1: {med[6]:.2f}x")
print(f"largest amplitude difference program/scipy relative to the spectrum's peak: "
      f"{json.load(open(f'{tmp}/py1.json'))['diff']:.2e} (the program keeps float32 amplitudes)")
chain = json.load(open(f"{tmp}/chain.json"))["benchmarks"]
k1 = next(x for x in chain if x["name"].startswith("BM_PlateChain/workers:1/"))
k8 = next(x for x in chain if x["name"].startswith("BM_PlateChain/workers:8/"))
print(f"plate chain with spectra: 1 worker {k1['real_time']:.2f} s, 8 workers "
      f"{k8['real_time']:.2f} s ({k1['real_time'] / k8['real_time']:.2f}x); "
      f"identical {int(k8.get('identical', 0))} ({open(f'{tmp}/loadchain').read().strip()})")
PY
