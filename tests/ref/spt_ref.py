#!/usr/bin/python3
"""Reference values for the spike-train analysis.

1. SDF plateaus: a 10 Hz periodic train of 60 s (spike i at float32(0.1 i)),
   SDF bins of float32(0.02) s, kernel width 1 s. The SDF is formed as one
   numpy convolution of the spike indicator on the bin grid with the kernel
   sampled on the bin offsets (the kernel rows of the program's table: row 1
   exp(-j^2 / 3606.738), row 2 cos(2 pi j / 400)^2 on |j| <= 100, row 3 the
   triangle on |j| <= 100, row 4 the boxcar on |j| <= 50, row 5 20.0857 b^3
   e^(-3b) with b = (j + 87) / 87 from j = -87; float32 samples; the offset
   of m bins takes entry round(m a 200 / R) with R = float32(5/6 width),
   clipped to the ends, over the bins a spike reaches). The plateau is the
   mean over bins 1000 .. 1999 (20 s to 40 s, 200 periods).
2. A Poisson train (seed below): 8 Hz for 60 s, float32 times; the mean and
   the coefficient of variation (sample S.D. / mean) of its intervals.
3. Spikes of a real current-clamp recording: File_axon_3.abf (five sweeps of
   action potentials, channel VmRK in mV, int16 ABF 1) read here from its
   header fields with numpy, sweeps joined, and checked against the vendor
   values of expected.json; the number of upward crossings of -10 mV, a
   crossing counting again only after the trace fell below -30 mV.
Writes a C++ header (argument 1). Run with Debian's /usr/bin/python3.
"""
import json
import os
import struct
import sys

import numpy as np
from ref_common import f32, write_header

SEED = 180318
HERE = os.path.dirname(os.path.abspath(__file__))
# The configured data folder (the reference check sets OVN_DATA_DIR), else
# data/recordings in the shared folder beside the repository.
DATA = os.environ.get("OVN_DATA_DIR") or os.path.join(HERE, "..", "..", "..", "shared", "data",
                                                      "recordings")


def kernel_rows():
    j = np.arange(-200, 201).astype(np.float64)
    rows = {1: np.exp(-j * j / 3606.738)}
    rows[2] = np.where(np.abs(j) <= 100, np.cos(2 * np.pi * j / 400.0) ** 2, 0.0)
    rows[3] = np.where(np.abs(j) <= 100, np.where(j <= 0, j / 100.0 + 1, 1 - j / 100.0), 0.0)
    rows[4] = np.where(np.abs(j) <= 50, 1.0, 0.0)
    b = (j + 87) / 87.0
    rows[5] = np.where(j >= -87, 20.0857 * b ** 3 * np.exp(-3 * b), 0.0)
    return {k: f32(v) for k, v in rows.items()}


def sdf_plateaus():
    width, dt = 1.0, float(np.float32(0.02))
    reach = float(np.float32(width / 2 * 1.6666666666666667))
    duration = 60.0
    bins = int(np.floor(duration / dt + 0.5))
    spikes = np.zeros(bins)
    idx = np.rint(f32(0.1 * np.arange(600)) / dt).astype(int)
    spikes[idx[idx < bins]] = 1
    lo = int(np.floor(-reach / dt))
    hi = int(np.floor(reach / dt)) + 1
    m = np.arange(lo, hi + 1)
    h = np.clip(np.floor(m * dt * 200 / reach + 0.5), -200, 200).astype(int) + 200
    out = {}
    for k, row in kernel_rows().items():
        kern = row[h] * 2 / width
        full = np.convolve(spikes, kern)
        sdf = full[-lo:-lo + bins]
        out[k] = float(sdf[1000:2000].mean())
    return out


def poisson():
    rng = np.random.default_rng(SEED)
    t = np.cumsum(rng.exponential(1 / 8.0, size=2000))
    t = np.asarray(t[t < 60.0], dtype=np.float32)
    isi = np.diff(t.astype(np.float64)).astype(np.float32).astype(np.float64)
    mean = isi.mean()
    return t, mean, isi.std(ddof=1) / mean


def read_abf1_channel(path, name):
    """Samples of one channel of an int16 ABF 1 file, in its own units, from
    the fixed-offset header fields (data block, sample count, channel count
    and sequence, ADC range and resolution, scale factors, gains, telegraph
    gain, offsets)."""
    b = open(path, "rb").read()
    i32 = lambda o: struct.unpack_from("<i", b, o)[0]
    i16 = lambda o: struct.unpack_from("<h", b, o)[0]
    f = lambda o: struct.unpack_from("<f", b, o)[0]
    assert i16(100) == 0
    nch = i16(120)
    raw = np.frombuffer(b, dtype="<i2", count=i32(10), offset=i32(40) * 512).astype(np.float64)
    for pos in range(nch):
        adc = i16(410 + 2 * pos)
        if b[442 + 10 * adc:452 + 10 * adc].decode("latin-1").strip() != name:
            continue
        gain = f(922 + 4 * adc) * f(1050 + 4 * adc) * f(730 + 4 * adc)
        if i16(4512 + 2 * adc):
            gain *= f(4576 + 4 * adc)
        return raw[pos::nch] / gain * f(244) / i32(252) + f(986 + 4 * adc) - f(1130 + 4 * adc)
    raise KeyError(name)


def real_spikes():
    name = "File_axon_3.abf"
    v = read_abf1_channel(os.path.join(DATA, name), "VmRK")
    ref = [c for c in json.load(open(os.path.join(DATA, "expected.json")))[name]["channels"]
           if c["name"] == "VmRK"][0]
    assert abs(v.min() - ref["min"]) < 1e-3 and abs(v.max() - ref["max"]) < 1e-3
    assert np.allclose(v[:3], ref["first3"], atol=1e-3) and len(v) == ref["samples"]
    count, armed = 0, True
    for x in v:
        if armed and x >= -10:
            count += 1
            armed = False
        elif not armed and x < -30:
            armed = True
    return name, count


def main():
    plateaus = sdf_plateaus()
    t, mean, cv = poisson()
    name, count = real_spikes()
    lines = [
        "// SDF plateau (spikes/s) of a 10 Hz train, width 1 s, bins 20 ms; [kernel 1..5].",
        "inline constexpr double kPlateau[6] = {0, %s};"
        % ", ".join(float(plateaus[k]).hex() for k in range(1, 6)),
        "",
        "inline constexpr int kPoissonCount = %d;" % len(t),
        "inline constexpr float kPoissonTimes[] = {%s};"
        % ", ".join(float(x).hex() + "f" for x in t),
        "inline constexpr double kPoissonMean = %s;" % float(mean).hex(),
        "inline constexpr double kPoissonCV = %s;" % float(cv).hex(),
        "",
        'inline constexpr const char* kRealFile = "%s";' % name,
        "inline constexpr int kRealCrossings = %d;" % count,
    ]
    write_header(sys.argv[1], "spt_ref.py with numpy", "sptref", lines, seed=SEED)


if __name__ == "__main__":
    main()
