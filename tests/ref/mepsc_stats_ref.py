#!/usr/bin/python3
"""Reference values for the mEPSC statistics and histograms.

Generated event parameters (float32, with zeros for values not measured) and,
computed with numpy over several index ranges with and without skipping zeros:
median, mean, sample S.D., minimum and maximum. Histograms: numpy.histogram
over the bins [k x bin, (k + 1) x bin) and the kernel-smoothed histogram summed
as one matrix of Gaussian kernel samples exp(-j^2 / 3606.738) (float32, the
kernel row the plot boxes use). Values lie away from every bin edge and every
kernel sample edge, where the 0.001-bin shift of the routines would matter.
Writes a C++ header (argument 1). Run with Debian's /usr/bin/python3.
"""
import sys

import numpy as np
from ref_common import f32, hexlist, write_header

SEED = 424242


def away_from_edges(v, width, vmax, margin=0.01):
    """Values not near a bin edge; zeros and values above max stay (skipped)."""
    q = v / width
    frac = q - np.floor(q)
    return ((frac > margin) & (frac < 1 - margin)) | (v == 0) | (v > vmax)


def gauss_kernel():
    j = np.arange(-200, 201)
    return f32(np.exp(-(j.astype(np.float64) ** 2) / 3606.738))


def parzen(values, vmax, bin_width):
    """Smoothed histogram on bins 0.4 x bin wide, as one matrix sum."""
    g = float(np.float32(0.4 * float(np.float32(bin_width))))
    s = float(np.float32(100.0 / float(np.float32(bin_width))))
    bins = int(np.floor(vmax / g + 0.001))
    v = values[(values != 0) & (values <= vmax)]
    h = np.floor(v / g + 0.001)
    c = np.arange(bins)[:, None]
    t = s * (c * g - v[None, :]) + 0.001
    inwin = (c >= h[None, :] - 4) & (c <= h[None, :] + 5)
    j = np.floor(t)
    # A kernel index that flips with the last bits of the arithmetic is not a
    # fair comparison: such values are left out by the caller.
    near = inwin & (np.abs(t - np.round(t)) < 1e-3)
    k = gauss_kernel()
    contrib = np.where(inwin, k[np.clip(j, -200, 200).astype(int) + 200], 0.0)
    return contrib.sum(axis=1), near.any(axis=0), bins


def main(out):
    rng = np.random.default_rng(SEED)
    lines = [
        "struct StatCase {",
        "  int first, last;",
        "  bool skipZeros;",
        "  double median, mean, sd, min, max;",
        "};",
        "",
        "struct HistCase {",
        "  const char* name;",
        "  int n;",
        "  const double* values;",
        "  double max, bin;",
        "  bool parzen;",
        "  int bins;",
        "  const double* counts;  // bins entries",
        "};",
        "",
    ]

    # ---- statistics ------------------------------------------------------------
    n = 997
    amp = rng.gamma(4.0, 5.0, n)
    amp[rng.random(n) < 0.15] = 0.0
    amp = f32(amp)
    lines.append(f"inline constexpr int kStatCount = {n};")
    lines.append(f"inline constexpr double kStatValues[] = {{{hexlist(amp)}}};")
    lines.append("")
    lines.append("inline const StatCase kStatCases[] = {")
    for first, last in [(0, n - 1), (17, 800), (300, 305), (500, 502), (40, 41)]:
        for skip in (False, True):
            v = amp[first:last + 1]
            if skip:
                v = v[v != 0]
            median = float(np.median(v)) if v.size else 0.0
            mean = float(np.mean(v)) if v.size else 0.0
            sd = float(np.std(v, ddof=1)) if (last - first >= 2 and v.size >= 2) else 0.0
            lo = float(v.min()) if v.size else 1e6
            hi = float(v.max()) if v.size else -1e6
            lines.append(f"  {{{first}, {last}, {'true' if skip else 'false'}, "
                         f"{median.hex()}, {mean.hex()}, {sd.hex()}, {lo.hex()}, {hi.hex()}}},")
    lines.append("};")
    lines.append("")

    # ---- histograms ------------------------------------------------------------
    hists = []

    def plain(name, values, vmax, bin_width):
        values = values[away_from_edges(values, float(np.float32(bin_width)), vmax)]
        bins = int(np.floor(vmax / float(np.float32(bin_width)) + 0.001))
        w = float(np.float32(bin_width))
        v = values[(values != 0) & (values <= vmax)]
        counts, _ = np.histogram(v, bins=bins, range=(0.0, bins * w))
        # Values above bins x bin but not above max fall outside every bin.
        hists.append((name, values, vmax, bin_width, False, bins, counts.astype(np.float64)))

    def smooth(name, values, vmax, bin_width):
        g = float(np.float32(0.4 * float(np.float32(bin_width))))
        values = values[away_from_edges(values, g, vmax)]
        _, near, _ = parzen(values, vmax, bin_width)
        keep = np.ones(values.size, bool)
        sel = (values != 0) & (values <= vmax)
        idx = np.flatnonzero(sel)
        keep[idx[near]] = False
        values = values[keep]
        counts, near, bins = parzen(values, vmax, bin_width)
        assert not near.any()
        hists.append((name, values, vmax, bin_width, True, bins, counts))

    amps = f32(np.concatenate([rng.gamma(3.0, 6.0, 800), np.zeros(25), [150.0, 250.0]]))
    ieis = f32(np.concatenate([rng.exponential(0.2, 600), np.zeros(10), [1.7]]))
    areas = f32(rng.gamma(2.5, 40.0, 500))
    plain("amplitude_max100_bin1", amps, 100.0, 1.0)
    plain("amplitude_max100_bin3", amps, 100.0, 3.0)  # 33 bins; (99, 100] is not counted
    plain("interval_max1_bin10ms", ieis, 1.0, 0.01)
    plain("area_max500_bin5", areas, 500.0, 5.0)
    smooth("amplitude_parzen_max100_bin1", amps, 100.0, 1.0)
    smooth("interval_parzen_max1_bin10ms", ieis, 1.0, 0.01)
    smooth("area_parzen_max500_bin5", areas, 500.0, 5.0)

    for k, (name, values, vmax, bw, pz, bins, counts) in enumerate(hists):
        lines.append(f"inline constexpr double kHistV{k}[] = {{{hexlist(values)}}};")
        lines.append(f"inline constexpr double kHistC{k}[] = {{{hexlist(counts)}}};")
    lines.append("")
    lines.append("inline const HistCase kHistCases[] = {")
    for k, (name, values, vmax, bw, pz, bins, counts) in enumerate(hists):
        lines.append(f'  {{"{name}", {values.size}, kHistV{k}, {float(vmax).hex()}, '
                     f"{float(np.float32(bw)).hex()}, {'true' if pz else 'false'}, {bins}, "
                     f"kHistC{k}}},")
    lines.append("};")
    write_header(out, "mepsc_stats_ref.py with numpy", "mepscref", lines, seed=SEED)


if __name__ == "__main__":
    main(sys.argv[1])
