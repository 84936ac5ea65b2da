#!/usr/bin/python3
"""Reference spectra and histograms for the spike-train plot data.

1. Spectrum: a 1 Hz periodic train of 300 s (spike i at float32(i + 0.5)),
   its Gaussian SDF (width 1 s, bins of float32(0.02) s) formed as a numpy
   convolution of the spike indicator with the sampled kernel, less the mean
   rate (float32(spikes / duration)); then, for the 1,024 frequencies f_i =
   float32(i x float32(float32(2 / width) / 1024) + 0.01) Hz, the sums
   Re = sum x_j cos(2 pi k / 1024), Im = -sum x_j sin(2 pi k / 1024) with
   the phase looked up in a 1,024-entry float32 table: k = floor(q_i x j)
   mod 1024, q_i = float32(f_i x 1.024 x 20) table steps per bin of 20 ms;
   over all bins; amplitude sqrt(Re^2 + Im^2). Also the same over bins 3000 .. 9000, and row 10 of the
   spectrogram: windows of 500 bins moved by 71, row r over bins
   213 + 71 r - 213 .. 213 + 71 r + 282, the SDF's own mean subtracted
   (float32), Im with +sin.
2. Histograms of a seeded train of 400 spikes whose intervals stay away from
   the bin edges (so the 0.001-bin shift of the counting rule never matters):
   np.histogram of the intervals (max 1 s, bins of 10 ms), np.histogram2d of
   (interval, next interval), the symbol words of 8 bits (bit 1 where the
   interval difference is positive, first difference the highest bit,
   overlapping words) counted with np.bincount, the joint word pairs as the
   rule forms them, and the word entropy (-sum p log2 p / 8).
Writes a C++ header (argument 1). Run with Debian's /usr/bin/python3.
"""
import sys

import numpy as np
from ref_common import f32, hexlist, write_header

SEED = 1910


def sdf_gauss(times, duration, width=1.0):
    dt = float(np.float32(0.02))
    reach = float(np.float32(width / 2 * 1.6666666666666667))
    bins = int(np.floor(duration / dt + 0.5))
    spikes = np.zeros(bins)
    np.add.at(spikes, np.rint(f32(times) / dt).astype(int), 1)
    lo, hi = int(np.floor(-reach / dt)), int(np.floor(reach / dt)) + 1
    m = np.arange(lo, hi + 1)
    h = np.clip(np.floor(m * dt * 200 / reach + 0.5), -200, 200)
    kern = f32(np.exp(-h * h / 3606.738)) * 2 / width
    return np.convolve(spikes, kern)[-lo:-lo + bins], dt


def spectrum(x, first, dt_ms=20.0, width=1.0):
    maxf = float(np.float32(2.0 / width))
    step = float(np.float32(maxf / 1024))
    f = f32(np.arange(1024) * step + float(np.float32(0.01)))
    q = f32(f * 1.024 * dt_ms)
    j = (first + np.arange(len(x))).astype(np.float64)
    k = np.mod(np.floor(np.outer(q, j)), 1024).astype(np.int64)
    a = 2 * np.pi * np.arange(1024) / 1024
    cos_t, sin_t = f32(np.cos(a)), f32(np.sin(a))
    re = (cos_t[k] * x).sum(axis=1)
    im = -(sin_t[k] * x).sum(axis=1)
    return np.sqrt(re * re + im * im)


def histograms():
    rng = np.random.default_rng(SEED)
    isi = []
    while len(isi) < 399:
        v = rng.uniform(0.004, 0.9)
        if 0.05 < (v / 0.01) % 1 < 0.95:
            isi.append(v)
    t = np.asarray(np.concatenate([[0.25], 0.25 + np.cumsum(isi)]), dtype=np.float32)
    I = f32(np.diff(t.astype(np.float64)))
    D = f32(np.diff(I))
    assert np.all(((I / 0.01) % 1 > 0.01) & ((I / 0.01) % 1 < 0.99))
    hist = np.histogram(I, bins=100, range=(0, 1.0))[0]
    joint = np.histogram2d(I[:-1], I[1:], bins=100, range=[[0, 1.0], [0, 1.0]])[0]
    bits = (D > 0).astype(int)
    words = np.array([int("".join(map(str, bits[k:k + 8])), 2) for k in range(len(bits) - 7)])
    sym = np.bincount(words, minlength=256)
    p = sym[sym > 0] / len(words)
    entropy = -(p * np.log2(p)).sum() / 8
    # Joint pairs as the rule forms them: the word of differences k .. k + 7
    # with the word of k + 1 .. k + 8 first, then each step shifts in D[k] and
    # D[k + 8].
    w1 = words[0]
    w2 = words[1]
    pairs = [(w1, w2)]
    for k in range(8, len(D) - 8):
        w1 = ((w1 << 1) & 255) | bits[k]
        w2 = ((w2 << 1) & 255) | bits[k + 8]
        pairs.append((w1, w2))
    jsym = {}
    for a, b in pairs:
        jsym[(a, b)] = jsym.get((a, b), 0) + 1
    return t, hist, joint, sym, entropy, jsym


def main():
    times = np.arange(300) + 0.5
    sdf, dt = sdf_gauss(times, 300.0)
    rate = float(np.float32(300 / 300.0))
    x = f32(f32(sdf) - rate)
    full = spectrum(x, 0)
    part = spectrum(x[3000:9000], 3000)
    sdf32 = f32(sdf)
    m = float(np.float32(sdf32.sum() / len(sdf32)))
    c = 213 + 71 * 10
    row = spectrum(f32(sdf32[c - 213:c + 283] - m), c - 213)
    t, hist, joint, sym, entropy, jsym = histograms()
    jr = np.argwhere(joint > 0)
    lines = [
        "// Amplitudes of the 1 Hz train's SDF spectrum: all 15,000 bins, bins 3000 .. 8999.",
        "inline constexpr double kFull[1024] = {%s};" % hexlist(full),
        "inline constexpr double kPart[1024] = {%s};" % hexlist(part),
        "// Row 10 of the spectrogram.",
        "inline constexpr double kRow10[1024] = {%s};" % hexlist(row),
        "",
        "inline constexpr int kTrainCount = %d;" % len(t),
        "inline constexpr float kTrain[] = {%s};" % ", ".join(float(v).hex() + "f" for v in t),
        "inline constexpr int kISIHist[100] = {%s};" % ", ".join(str(int(v)) for v in hist),
        "struct Cell {",
        "  int r, c, n;",
        "};",
        "inline constexpr Cell kJoint[] = {%s};"
        % ", ".join("{%d, %d, %d}" % (r, c, int(joint[r, c])) for r, c in jr),
        "inline constexpr int kJointCells = %d;" % len(jr),
        "inline constexpr int kSymbols[256] = {%s};" % ", ".join(str(int(v)) for v in sym),
        "inline constexpr double kEntropy = %s;" % float(entropy).hex(),
        "inline constexpr Cell kJointSymbols[] = {%s};"
        % ", ".join("{%d, %d, %d}" % (a, b, n) for (a, b), n in sorted(jsym.items())),
        "inline constexpr int kJointSymbolCells = %d;" % len(jsym),
    ]
    write_header(sys.argv[1], "spt_spectrum_ref.py with numpy", "sptspecref", lines, seed=SEED)


if __name__ == "__main__":
    main()
