#!/bin/sh
# mEPSC benchmarks beside scipy on the same 10-minute 20 kHz synthetic trace
# (see bench_mepsc.cpp).
#
#   bench/compare_mepsc.sh [BUILD_DIR]     (default: build)
#
# Prints, per detector, samples per second on one core beside a scipy
# template-matching detector (a sliding least-squares template fit through
# scipy.signal.oaconvolve and scipy.signal.find_peaks, as in
# tests/ref/mepsc_template_ref.py; best of three runs); the event fits per
# second with 1 and 8 workers; the FIR filter with 1 and 8 workers beside
# scipy.signal.fftconvolve of the same trace and kernel.
set -eu
BUILD=${1:-build}
BENCH="$BUILD/bench/bench_mepsc"
[ -x "$BENCH" ] || { echo "build bench_mepsc first ($BENCH)" >&2; exit 2; }
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT INT TERM
"$BENCH" --mepsc_dump="$TMP/trace.f32" > /dev/null
"$BENCH" --benchmark_filter='BM_Detector' --benchmark_format=json \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true > "$TMP/bench.json"
"$BENCH" --benchmark_filter='BM_Fits|BM_FirFilter' --benchmark_format=json > "$TMP/threads.json"
OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 /usr/bin/python3 - "$TMP/trace.f32" "$TMP/bench.json" \
  "$TMP/threads.json" <<'PY'
import json
import sys
import time

import numpy as np
from scipy.signal import fftconvolve, find_peaks, oaconvolve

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

# The 1 kHz low-pass kernel of the filter (numpy, the same design).
i = np.arange(1281)
w = 0.42 - 0.5 * np.cos(2 * np.pi * i / 1280) + 0.08 * np.cos(4 * np.pi * i / 1280)
h = w * 2 * 0.05 * np.sinc(2 * 0.05 * (i - 640))
h = (h / h.sum()).astype(np.float32)
x = -y.astype(np.float32)
best = None
for _ in range(3):
    t0 = time.perf_counter()
    fftconvolve(x, h, "same")
    el = time.perf_counter() - t0
    best = el if best is None else min(best, el)
fft_rate = len(x) / best
print(f"scipy.signal.fftconvolve (float32): {fft_rate / 1e6:.1f} M samples/s")
for b in json.load(open(sys.argv[3]))["benchmarks"]:
    if b["name"].startswith("BM_Fits"):
        print(f"{b['name']}: {b['items_per_second']:.0f} events/s, {int(b.get('fitted', 0))} fitted")
    else:
        r = b["items_per_second"]
        print(f"{b['name']}: {r / 1e6:.1f} M samples/s, {r / fft_rate:.2f}x scipy fftconvolve")
PY
