#!/bin/sh
# Detector throughput beside a scipy template-matching detector on the same
# 10-minute 20 kHz synthetic trace (see bench_mepsc.cpp).
#
#   bench/compare_mepsc.sh [BUILD_DIR]     (default: build)
#
# Prints, per detector, samples per second on one core, then the scipy
# detector's (a sliding least-squares template fit through
# scipy.signal.oaconvolve and scipy.signal.find_peaks, as in
# tests/ref/mepsc_template_ref.py; best of three runs), and the ratios.
set -eu
BUILD=${1:-build}
BENCH="$BUILD/bench/bench_mepsc"
[ -x "$BENCH" ] || { echo "build bench_mepsc first ($BENCH)" >&2; exit 2; }
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT INT TERM
"$BENCH" --mepsc_dump="$TMP/trace.f32" > /dev/null
taskset -c 0 "$BENCH" --benchmark_filter='BM_Detector' --benchmark_format=json \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true > "$TMP/bench.json" 2> /dev/null ||
  "$BENCH" --benchmark_filter='BM_Detector' --benchmark_format=json \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true > "$TMP/bench.json"
OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 /usr/bin/python3 - "$TMP/trace.f32" "$TMP/bench.json" <<'PY'
import json
import sys
import time

import numpy as np
from scipy.signal import find_peaks, oaconvolve

DT, THRESHOLD = 5e-5, 3.0
y = -np.fromfile(sys.argv[1], dtype="<f4").astype(np.float64)  # inward events upward


def detect(y):
    t = np.arange(0, 5 * 3e-3, DT)
    tm = np.exp(-t / 3e-3) - np.exp(-t / 0.3e-3)
    tm /= tm.max()
    n = len(tm)
    st, st2 = tm.sum(), (tm ** 2).sum()
    sy = oaconvolve(y, np.ones(n), "valid")
    sty = oaconvolve(y, tm[::-1], "valid")
    scale = (sty - st * sy / n) / (st2 - st * st / n)
    peaks, _ = find_peaks(scale, height=THRESHOLD, distance=int(round(2e-3 / DT)))
    return peaks


best = None
for _ in range(3):
    t0 = time.perf_counter()
    peaks = detect(y)
    el = time.perf_counter() - t0
    best = el if best is None else min(best, el)
scipy_rate = len(y) / best
rows = {}
for b in json.load(open(sys.argv[2]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        rows[b["run_name"]] = (b["items_per_second"], b.get("events", 0))
print(f"trace: {len(y)} samples; scipy template detector: {len(peaks)} events, "
      f"{scipy_rate / 1e6:.1f} M samples/s")
for name, (rate, events) in sorted(rows.items()):
    print(f"{name}: {int(events)} events, {rate / 1e6:.1f} M samples/s, "
          f"{rate / scipy_rate:.0f}x the scipy detector")
PY
