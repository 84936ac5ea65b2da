#!/usr/bin/python3
"""What the step responses of 18702001-step.abf hold, by scipy.optimize.
curve_fit, for tests/analysis/iv/iv_recording_test.cpp.

The recording is a voltage-clamp membrane test (protocol "0201 memtest",
signal IN 0 in pA, commands in mV): 3 sweeps of 20,000 samples at 20 kHz.
The I-V task reads IN 0 both as its potential and as its current, so each
sweep is a -19 pA "step" whose response is the capacitive transient of the
clamp. Read here without the program's reader: the ABF 2 data section
(section 10 of the section map at byte 76) of interleaved int16 pairs,
scaled by the minimum and maximum of data/recordings/expected.json.

Per sweep: the onset (the first sample 30 pA below the median of the first
250 samples), the baseline S.D. over 0.5 .. 0.8 of the time before the
onset, a single exponential y = A exp(-x/tau) + C fitted from 0.2 ms to
100 ms after the onset (x = time since the onset), what is left of it 4 ms
after the onset (where the I-V time-constant window opens), and the S.D. of
the samples from 4 ms to 100 ms after the onset.

usage: iv_vclamp_ref.py OUT   (recordings from the folder OVN_DATA_DIR)
"""
import sys

import numpy as np
from ref_common import abf2_sweeps, single_exp, write_header
from scipy.optimize import curve_fit

NAME = "18702001-step.abf"
SWEEPS, SAMPLES = 3, 20000
DT = 5e-5  # s, 20 kHz

raw, channels = abf2_sweeps(NAME, SWEEPS, SAMPLES)
channel = channels[0]
r = raw[:, :, 0]
trace = (r - r.min()) * (channel["max"] - channel["min"]) / (r.max() - r.min()) + channel["min"]
t = np.arange(SAMPLES) * DT


rows = []
for s in range(SWEEPS):
    y = trace[s]
    base = np.median(y[:250])
    onset = int(np.argmax(y < base - 30))
    x0 = onset * DT
    pre = y[int(round(0.5 * onset)):int(round(0.8 * onset)) + 1]
    fit = (t >= x0 + 0.0002) & (t < x0 + 0.1)
    p, _ = curve_fit(single_exp, t[fit] - x0, y[fit], p0=[-500.0, 0.0005, -30.0])
    window = (t >= x0 + 0.004) & (t < x0 + 0.1)
    left = abs(p[0]) * np.exp(-0.004 / p[1])
    rows.append((s + 1, x0, np.std(pre, ddof=1), p[1] * 1000, p[0], p[2], left, np.std(y[window], ddof=1)))

lines = [
    "// Per sweep of " + NAME + ": the onset (s), the baseline S.D., the",
    "// single exponential fitted from 0.2 to 100 ms after the onset (tau in ms,",
    "// A and C), what is left of it 4 ms after the onset, and the S.D. from 4",
    "// to 100 ms after the onset (all in the trace's own unit, pA).",
    "struct Sweep {",
    "  int sweep;",
    "  double onset;",
    "  double baselineSD;",
    "  double tauMs;",
    "  double a;",
    "  double c;",
    "  double leftAt4ms;",
    "  double windowSD;",
    "};",
    "inline constexpr Sweep kSweeps[] = {",
]
for row in rows:
    lines.append("    {%d, %.5f, %.4f, %.4f, %.2f, %.3f, %.3g, %.4f}," % row)
lines.append("};")
write_header(sys.argv[1], "iv_vclamp_ref.py with numpy and scipy", "ivvclampref", lines)
