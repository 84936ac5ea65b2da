#!/bin/sh
# The two transforms beside scipy on the same data:
#  - the mEPSC FIR filter (BM_FirFilter, 1 and 8 workers) beside
#    scipy.signal.oaconvolve on the 10-minute 20 kHz synthetic trace of
#    bench_mepsc.cpp (12 M samples) and the 1,281-tap 1 kHz low-pass of the
#    same design; scipy gets float32 data (its fastest, single-precision
#    transforms; the program transforms in double);
#  - the 400-frequency plate spectra (BM_PlateSpectra, the wells on 1 and 8
#    threads: the program's table sums, phases looked up in the 1,024-entry
#    sine and cosine tables, float32 sums) beside scipy.signal.CZT on the
#    SDFs of bench_mua.cpp's 48-well plate (16 electrodes a well, 30,000
#    bins of 20 ms, each less its mean rate), f_i = 0.01 Hz + i x 0.005 Hz,
#    i = 0 .. 399, in double with exact phases; the largest difference of
#    the amplitudes, relative to each spectrum's peak, is printed, against
#    scipy and against the same table sums formed by numpy in double. Then
#    the plate chain with its spectra on 1 and 8 workers (BM_PlateChain, one
#    run) for scale.
#
#   bench/compare_fft.sh [BUILD_DIR] [RUNS]     (defaults: build, 5)
#
# Both sides are pinned with taskset to the same CPUs, CPUS (default 0-7:
# the eight that the 8-worker and 8-thread runs use), so neither spreads
# over more of a shared machine than the other.
#
# RUNS rounds, each running the program and then scipy, so that both sides
# see the same load; prints every round's times, ratios and the machine's
# load, then the medians of the rounds. scipy on eight threads is the faster
# of scipy.fft.set_workers(8) and eight concurrent calls on slices.
#
# Fair terms: the benchmark programs reuse their reserved, already touched
# blocks and the transforms' set-up, so Python gets warm memory and
# prepared objects too: glibc keeps freed blocks in the heap
# (MALLOC_MMAP_MAX_=0 and large trim and top pad thresholds), every
# measurement runs once untimed first, and results go into arrays allocated
# once. OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE are unset for Python (they
# slow numpy; these transforms do not use BLAS).
set -eu
BUILD=${1:-build}
RUNS=${2:-5}
for b in bench_mepsc bench_mua; do
  [ -x "$BUILD/bench/$b" ] || { echo "build $b first ($BUILD/bench/$b)" >&2; exit 2; }
done
CPUS=${CPUS:-0-7}
command -v taskset > /dev/null || { echo "taskset (util-linux) is needed" >&2; exit 2; }
taskset -c "$CPUS" true || { echo "cannot pin to CPUs $CPUS" >&2; exit 2; }
pin() { taskset -c "$CPUS" "$@"; }
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT INT TERM
"$BUILD/bench/bench_mepsc" --mepsc_dump="$TMP/trace.f32" > /dev/null 2>&1
"$BUILD/bench/bench_mua" --plate_dump="$TMP/plate.bin"
py() {
  pin env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE MALLOC_MMAP_MAX_=0 \
    MALLOC_TRIM_THRESHOLD_=4294967296 MALLOC_TOP_PAD_=1073741824 OMP_NUM_THREADS=1 \
    /usr/bin/python3 "$(dirname "$0")/compare_fft.py" "$@"
}
r=1
while [ "$r" -le "$RUNS" ]; do
  pin "$BUILD/bench/bench_mepsc" --benchmark_filter='BM_FirFilter' --benchmark_format=json \
    --benchmark_min_time=2 > "$TMP/fir$r.json" 2> /dev/null
  py "$TMP/trace.f32" fir > "$TMP/pyfir$r.json"
  uptime | sed 's/.*load/load/' > "$TMP/loadfir$r"
  pin "$BUILD/bench/bench_mua" --benchmark_filter='BM_PlateSpectra' --benchmark_format=json \
    --benchmark_min_time=2 > "$TMP/plate$r.json" 2> /dev/null
  py "$TMP/plate.bin" plate > "$TMP/pyplate$r.json"
  uptime | sed 's/.*load/load/' > "$TMP/loadplate$r"
  r=$((r + 1))
done
pin "$BUILD/bench/bench_mua" --benchmark_filter='BM_PlateChain/workers:(1|8)' --benchmark_format=json \
  > "$TMP/chain.json" 2> /dev/null
uptime | sed 's/.*load/load/' > "$TMP/loadchain"
py "$TMP" "$RUNS" summary
