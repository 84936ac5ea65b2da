#!/usr/bin/python3
"""Reference values for spike trains with ignored sections.

Two generated trains with known gaps; for each, what is left once the
ignored sections are left out: the spikes outside every section (a spike at
either end of a section is inside it), the intervals between neighbouring
kept spikes that have no section between them or at either end (an interval
across a section is none the cell produced), and the rate as the kept spikes
over the window less its ignored time.

1. Spike times (s, float32): intervals of 0.05 s plus an exponential of mean
   0.2 s (seed below) over 80 s, with tight pairs added around the sections
   [20.0, 20.4] (no spike inside it, its neighbours 0.5 s apart) and
   [51, 76]. Window 0 .. 80 s.
2. A sampled trace: spike samples at intervals of 200 samples plus an
   exponential of mean 2,000 samples (dt 0.1 ms, 300,000 samples), sections
   [100,000, 140,000] and [200,000, 200,100] in samples. Window 0 ..
   float32(dt x 299,999) s; a section counts (end - start) x dt seconds.

For the spike-time train also its bursts by the intraburst limit of
0.6 s (a burst opens at an interval up to the limit and is stored, with at
least 2 spikes, at the first interval above it; a run still open at the end
is stored with the last spike when the last interval is within the limit,
or without it when not), read on the kept spikes with the interval across
a section as the spike times give it, and their cycles (from a burst's
first spike to the next burst's): a cycle is none (0) when a section lies
between a burst's last spike and the next burst's first, where it may hide
a burst onset; a section between two spikes of one burst hides none.

For each: the kept spike count, the mean, median and sample S.D. (ddof 1) of
the kept intervals, the mean of their non-zero differences (consecutive
kept intervals only) and the rate; and the symbol histogram of 8-bit words
over the whole train (bit 1 where an interval is longer than the one before,
the oldest difference the highest bit), counting only the words whose eight
differences each compare two kept intervals, with its entropy per bit. Writes a C++ header (argument 1). Run
with Debian's /usr/bin/python3.
"""
import sys

import numpy as np
from ref_common import f32, hexlist, write_header

SEED = 5151


def kept_intervals(pos, sections):
    """Kept positions and the intervals between neighbours without a section
    between them or touching either."""
    inside = np.zeros(len(pos), dtype=bool)
    for a, b in sections:
        inside |= (pos >= a) & (pos <= b)
    kept = pos[~inside]
    valid = np.ones(len(kept) - 1, dtype=bool)
    for a, b in sections:
        valid &= ~((a <= kept[1:]) & (b >= kept[:-1]))
    return kept, valid


def summary(times, valid):
    isi = f32(times[1:] - times[:-1])
    good = isi[valid]
    diffs = []
    for i in range(len(isi) - 1):
        if valid[i] and valid[i + 1]:
            d = float(np.float32(isi[i + 1] - isi[i]))
            if d != 0:
                diffs.append(d)
    return good, np.asarray(diffs)


BITS = 8


def symbol_words(times, valid):
    """Counts of the words of BITS differences ending at each difference k,
    left out where a difference reads an interval across a section."""
    isi = f32(times[1:] - times[:-1])
    up = (isi[1:] - isi[:-1]) > 0
    usable = valid[1:] & valid[:-1]
    counts = np.zeros(1 << BITS, dtype=np.int64)
    for k in range(BITS - 1, len(up)):
        if not usable[k - BITS + 1:k + 1].all():
            continue
        word = 0
        for b in up[k - BITS + 1:k + 1]:
            word = 2 * word + int(b)
        counts[word] += 1
    n = int(counts.sum())
    p = counts[counts > 0] / n
    entropy = float(-(p * np.log2(p)).sum() / BITS) if n > 5 else 0.0
    return counts, n, entropy


MAX_INTRA = np.float32(0.6)
MIN_SPIKES = 2


def bursts_by_limit(t, limit, min_spikes):
    """First and last spike of each burst of the intraburst-limit rule."""
    isi = f32(t[1:] - t[:-1])
    n = len(t)
    out = []
    opened, a = False, 0

    def store(first, last):
        if last - first + 1 >= min_spikes:
            out.append((first, last))

    for i in range(n - 2):
        if isi[i] <= limit and not opened:
            opened, a = True, i
        if opened and isi[i] > limit:
            store(a, i)
            opened = False
    if opened:
        if isi[n - 2] <= limit and a > 0:
            store(a, n - 1)
        elif isi[n - 2] > limit:
            store(a, n - 2)
    return out


def burst_cycles(t, bursts, sections):
    """Onset-to-onset cycles; 0 where a section lies between a burst's last
    spike and the next burst's first (or touches either)."""
    cycles = []
    for (f0, l0), (f1, _) in zip(bursts[:-1], bursts[1:]):
        c = float(np.float32(np.float64(t[f1]) - np.float64(t[f0])))
        if any(a <= t[f1] and b >= t[l0] for a, b in sections):
            c = 0.0
        cycles.append(c)
    return cycles


def body_of(name, times_or_pos, kept_count, good, diffs, rate, symbols, extra):
    lines = ["// " + name, "struct %s {" % name]
    lines += extra
    lines.append("  static constexpr int kKept = %d;" % kept_count)
    lines.append("  static constexpr int kIntervals = %d;" % len(good))
    lines.append("  static constexpr double kMean = %s;" % float(good.mean()).hex())
    lines.append("  static constexpr double kMedian = %s;" % float(np.median(good)).hex())
    lines.append("  static constexpr double kSD = %s;" % float(good.std(ddof=1)).hex())
    lines.append("  static constexpr double kDiffMean = %s;" % float(diffs.mean()).hex())
    lines.append("  static constexpr double kRate = %s;" % float(rate).hex())
    counts, n, entropy = symbols
    lines.append("  static constexpr int kWords = %d;" % n)
    lines.append("  static constexpr double kEntropy = %s;" % float(entropy).hex())
    lines.append("  static constexpr int kWordCounts[][2] = {%s};" % ", ".join(
        "{%d, %d}" % (w, c) for w, c in enumerate(counts) if c > 0))
    lines.append("};")
    return lines


def main(out):
    rng = np.random.default_rng(SEED)
    body = []

    # 1. spike times
    t = np.cumsum(0.05 + rng.exponential(0.2, 600))
    t = t[t < 79.5]
    t = np.concatenate([t[(t < 19.8) | (t > 20.6)], [19.95, 20.45]])
    t = np.concatenate([t[(t < 50.8) | (t > 76.2)], [50.9, 50.95, 53.0, 60.0, 76.02, 76.05]])
    t = np.sort(f32(t))
    sections = [(float(np.float32(20.0)), float(np.float32(20.4))),
                (float(np.float32(51.0)), float(np.float32(76.0)))]
    kept, valid = kept_intervals(t, sections)
    good, diffs = summary(kept, valid)
    ignored = sum(b - a for a, b in sections)
    rate = len(kept) / (80.0 - ignored)
    symbols = symbol_words(kept, valid)
    bursts = bursts_by_limit(kept, MAX_INTRA, MIN_SPIKES)
    cycles = burst_cycles(kept, bursts, sections)
    body += body_of("TimesTrain", t, len(kept), good, diffs, rate, symbols, [
        "  static constexpr int kCount = %d;" % len(t),
        "  static constexpr float kMaxIntraB = %sf;" % float(MAX_INTRA).hex(),
        "  static constexpr int kBursts = %d;" % len(bursts),
        "  static constexpr float kBurstCycles[] = {%s};" % ", ".join(
            float(c).hex() + "f" for c in cycles),
        "  static constexpr float kTimes[] = {%s};" % ", ".join(float(v).hex() + "f" for v in t),
        "  static constexpr float kSections[][2] = {%s};" % ", ".join(
            "{%sf, %sf}" % (float(a).hex(), float(b).hex()) for a, b in sections),
        "  static constexpr float kDuration = 80.0f;",
    ])
    body.append("")

    # 2. sampled trace
    dt, L = 1e-4, 300000
    p = np.cumsum(200 + np.floor(rng.exponential(2000.0, 400))).astype(np.int64)
    p = p[p < L - 10]
    sections = [(100000, 140000), (200000, 200100)]
    kept, valid = kept_intervals(p, sections)
    times = f32(kept * dt)
    good, diffs = summary(times, valid)
    z0, z1 = 0.0, float(np.float32(dt * (L - 1)))
    ignored = sum(max(0.0, min(z1, b * dt) - max(z0, a * dt)) for a, b in sections)
    rate = len(kept) / (z1 - z0 - ignored)
    symbols = symbol_words(times, valid)
    body += body_of("SampledTrain", p, len(kept), good, diffs, rate, symbols, [
        "  static constexpr int kCount = %d;" % len(p),
        "  static constexpr int kPositions[] = {%s};" % ", ".join(str(int(v)) for v in p),
        "  static constexpr int kSections[][2] = {%s};" % ", ".join(
            "{%d, %d}" % s for s in sections),
        "  static constexpr double kDt = %s;" % float(dt).hex(),
        "  static constexpr int kLength = %d;" % L,
    ])
    write_header(out, "spt_gaps_ref.py with numpy", "sptgapsref", body, SEED)


if __name__ == "__main__":
    main(sys.argv[1])
