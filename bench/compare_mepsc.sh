#!/bin/sh
# mEPSC benchmarks beside scipy on the same 10-minute 20 kHz synthetic trace
# (see bench_mepsc.cpp).
#
#   bench/compare_mepsc.sh [BUILD_DIR] [RUNS]     (defaults: build, 5)
#
# Prints medians of RUNS runs on both sides: per detector, samples per
# second on one core beside a scipy template-matching detector (a sliding
# least-squares template fit through scipy.signal.oaconvolve and
# scipy.signal.find_peaks, as in tests/ref/mepsc_template_ref.py); the event
# fits per second with 1 and 8 workers; the FIR filter with 1 and 8 workers
# beside scipy.signal.oaconvolve and scipy.signal.fftconvolve of the same
# float32 trace and kernel on one thread.
#
# Fair terms: the benchmark program reuses its reserved, already touched
# blocks, so Python gets warm memory too. glibc keeps freed blocks in the
# heap instead of unmapping them (MALLOC_MMAP_MAX_=0 and large trim and top
# pad thresholds), and every Python measurement runs once untimed first, so
# no timed run pays for the first touch of its arrays.
set -eu
BUILD=${1:-build}
RUNS=${2:-5}
BENCH="$BUILD/bench/bench_mepsc"
[ -x "$BENCH" ] || { echo "build bench_mepsc first ($BENCH)" >&2; exit 2; }
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT INT TERM
"$BENCH" --mepsc_dump="$TMP/trace.f32" > /dev/null
"$BENCH" --benchmark_filter='BM_Detector|BM_Fits|BM_FirFilter' --benchmark_format=json \
  --benchmark_repetitions="$RUNS" --benchmark_report_aggregates_only=true > "$TMP/bench.json"
MALLOC_MMAP_MAX_=0 MALLOC_TRIM_THRESHOLD_=4294967296 MALLOC_TOP_PAD_=1073741824 \
OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 /usr/bin/python3 - "$TMP/trace.f32" "$TMP/bench.json" \
  "$RUNS" "$(dirname "$0")/../tests/ref" "$(dirname "$0")" <<'PY'
import json
import statistics
import sys

import numpy as np
from scipy.signal import fftconvolve, oaconvolve

sys.path.insert(0, sys.argv[4])
sys.path.insert(0, sys.argv[5])
from ref_common import template_peaks  # noqa: E402
from warm_timing import warm_times  # noqa: E402

DT, THRESHOLD = 5e-5, 3.0
RUNS = int(sys.argv[3])
y = -np.fromfile(sys.argv[1], dtype="<f4").astype(np.float64)  # inward events upward


def median_time(fn):
    return statistics.median(warm_times(fn, RUNS))


def detect(y):
    return template_peaks(y, DT, THRESHOLD, oaconvolve, tau_rise=0.3e-3)


peaks = detect(y)
scipy_rate = len(y) / median_time(lambda: detect(y))
rows = {}
for b in json.load(open(sys.argv[2]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        rows[b["run_name"]] = b


def medians(prefix):
    """The median rows of the benchmarks whose names start with prefix, each
    with its items per second."""
    return [(name, b, b["items_per_second"]) for name, b in sorted(rows.items())
            if name.startswith(prefix)]


print(f"trace: {len(y)} samples; medians of {RUNS} runs, Python with warm memory")
print(f"scipy template detector: {len(peaks)} events, {scipy_rate / 1e6:.1f} M samples/s")
for name, b, rate in medians("BM_Detector"):
    print(f"{name}: {int(b.get('events', 0))} events, {rate / 1e6:.1f} M samples/s, "
          f"{rate / scipy_rate:.1f}x the scipy detector")
for name, b, rate in medians("BM_Fits"):
    print(f"{name}: {rate:.0f} events/s, {int(b.get('fitted', 0))} fitted")

# The 1 kHz low-pass kernel of the filter (numpy, the same design).
i = np.arange(1281)
w = 0.42 - 0.5 * np.cos(2 * np.pi * i / 1280) + 0.08 * np.cos(4 * np.pi * i / 1280)
h = w * 2 * 0.05 * np.sinc(2 * 0.05 * (i - 640))
h = (h / h.sum()).astype(np.float32)
x = -y.astype(np.float32)
oa_rate = len(x) / median_time(lambda: oaconvolve(x, h, "same"))
fft_rate = len(x) / median_time(lambda: fftconvolve(x, h, "same"))
print(f"scipy.signal.oaconvolve (float32, one thread): {oa_rate / 1e6:.1f} M samples/s")
print(f"scipy.signal.fftconvolve (float32, one thread): {fft_rate / 1e6:.1f} M samples/s")
for name, _, rate in medians("BM_FirFilter"):
    print(f"{name}: {rate / 1e6:.1f} M samples/s, {rate / oa_rate:.2f}x scipy oaconvolve, "
          f"{rate / fft_rate:.2f}x scipy fftconvolve")
PY
