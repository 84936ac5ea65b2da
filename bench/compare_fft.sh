#!/bin/sh
# The transforms beside scipy and numpy on the same data:
#  - the 400-frequency plate spectra (BM_PlateSpectra, the wells on 1 and N
#    threads, N = THREADS, default 6: the program's table sums, phases
#    looked up in the 1,024-entry sine and cosine tables, float32 sums)
#    beside scipy.signal.CZT on the SDFs of bench_mua.cpp's 48-well plate
#    (16 electrodes a well, 30,000 bins of 20 ms, each less its mean rate),
#    f_i = 0.01 Hz + i x 0.005 Hz, i = 0 .. 399, in double with exact
#    phases; the largest difference of the amplitudes, relative to each
#    spectrum's peak, is printed, against scipy and against the same table
#    sums formed by numpy in double. The program's figure is that of the
#    wells of a thread summed in one call (their windows agree: they share
#    the table entries); a well at a time, as the plate chain's workers take
#    them, is printed beside it;
#  - the single-train spectrum (BM_SpectrumFull: 1,024 frequencies over the
#    98,294 bins of bench_spt.cpp's SDF) and its spectrogram (BM_Spectrogram,
#    204 rows of 3,275 bins) beside a numpy form of the same table sums
#    (float32 tables and bins, float32 matrix-vector products over chunks of
#    bins, the spectrogram's rows sharing a chunk's table entries; one
#    thread); the amplitudes against the same sums in double;
#  - when bench_mepsc is built, the mEPSC FIR filter (BM_FirFilter, 1 and 8
#    workers) beside scipy.signal.oaconvolve on its 10-minute 20 kHz trace
#    (float32 data for scipy, its fastest transforms);
#  - when PLATE_CHAIN=1, the plate chain with its spectra on 1 and 8
#    workers (BM_PlateChain, one run) for scale.
#
#   bench/compare_fft.sh [BUILD_DIR] [RUNS]     (defaults: build, 5)
#
# BEFORE=DIR also compares the amplitudes with those another build wrote
# into DIR (its bench_mua --plate_dump=DIR/plate.bin and bench_spt
# --spectrum_dump=DIR/spec.bin): how many keep their bits, and the largest
# difference.
#
# Both sides are pinned with taskset to the same CPUs, CPUS (default 0-7),
# so neither spreads over more of a shared machine than the other.
#
# RUNS rounds, each running the program and then Python, so that both sides
# see the same load; prints every round's times, ratios and the machine's
# load, then the medians of the rounds. scipy on N threads is the faster of
# scipy.fft.set_workers(N) and N concurrent calls on slices.
#
# Fair terms: the benchmark programs reuse their reserved, already touched
# blocks and the transforms' set-up, so Python gets warm memory and
# prepared objects too: glibc keeps freed blocks in the heap
# (MALLOC_MMAP_MAX_=0 and large trim and top pad thresholds), every
# measurement runs once untimed first, and results go into arrays allocated
# once. OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE are unset for Python (they
# slow numpy).
set -eu
BUILD=${1:-build}
RUNS=${2:-5}
N=${THREADS:-6}
for b in bench_mua bench_spt; do
  [ -x "$BUILD/bench/$b" ] || { echo "build $b first ($BUILD/bench/$b)" >&2; exit 2; }
done
FIR=0
[ -x "$BUILD/bench/bench_mepsc" ] && FIR=1
CPUS=${CPUS:-0-7}
command -v taskset > /dev/null || { echo "taskset (util-linux) is needed" >&2; exit 2; }
taskset -c "$CPUS" true || { echo "cannot pin to CPUs $CPUS" >&2; exit 2; }
pin() { taskset -c "$CPUS" "$@"; }
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT INT TERM
[ "$FIR" = 1 ] && "$BUILD/bench/bench_mepsc" --mepsc_dump="$TMP/trace.f32" > /dev/null 2>&1
"$BUILD/bench/bench_mua" --plate_dump="$TMP/plate.bin"
"$BUILD/bench/bench_spt" --spectrum_dump="$TMP/spec.bin"
py() {
  pin env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE MALLOC_MMAP_MAX_=0 \
    MALLOC_TRIM_THRESHOLD_=4294967296 MALLOC_TOP_PAD_=1073741824 OMP_NUM_THREADS=1 \
    OPENBLAS_NUM_THREADS=1 /usr/bin/python3 "$(dirname "$0")/compare_fft.py" "$@"
}
load() { uptime | sed 's/.*load/load/'; }
r=1
while [ "$r" -le "$RUNS" ]; do
  if [ "$FIR" = 1 ]; then
    pin "$BUILD/bench/bench_mepsc" --benchmark_filter='BM_FirFilter' --benchmark_format=json \
      --benchmark_min_time=2 > "$TMP/fir$r.json" 2> /dev/null
    py "$TMP/trace.f32" fir 8 > "$TMP/pyfir$r.json"
    load > "$TMP/loadfir$r"
  fi
  pin "$BUILD/bench/bench_mua" --benchmark_filter="BM_PlateSpectra/threads:(1|$N)/" \
    --benchmark_format=json --benchmark_min_time=2 > "$TMP/plate$r.json" 2> /dev/null
  py "$TMP/plate.bin" plate "$N" > "$TMP/pyplate$r.json"
  load > "$TMP/loadplate$r"
  pin "$BUILD/bench/bench_spt" --benchmark_filter='BM_SpectrumFull|BM_Spectrogram' \
    --benchmark_format=json --benchmark_min_time=1 > "$TMP/train$r.json" 2> /dev/null
  py "$TMP/spec.bin" train > "$TMP/pytrain$r.json"
  load > "$TMP/loadtrain$r"
  r=$((r + 1))
done
if [ "${PLATE_CHAIN:-0}" = 1 ]; then
  pin "$BUILD/bench/bench_mua" --benchmark_filter='BM_PlateChain/workers:(1|8)' \
    --benchmark_format=json > "$TMP/chain.json" 2> /dev/null
  load > "$TMP/loadchain"
fi
py "$TMP" "$RUNS" "$N" summary
