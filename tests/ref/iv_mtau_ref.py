#!/usr/bin/python3
"""Membrane time constant of the real step recording 2020_03_02_0000.abf
(a model cell of about 505 MOhm), fitted by scipy.optimize.curve_fit,
for tests/analysis/iv/iv_recording_test.cpp.

The recording is read here without the program's reader: the ABF 2 data
section (section 10 of the section map at byte 76; 16 sweeps of 20,000
interleaved int16 sample pairs, potential then command current), scaled by
the minimum and maximum that data/recordings/expected.json gives (checked
with the vendor's library). The step onset is where the command current of
the largest step first crosses half its step. Every sweep whose step is at
least 10 pA is fitted with y = A exp(-x/tau) + C over every sample from 4 ms
to 100 ms after the onset (x = time since the onset): the window the I-V
analysis takes for a cell whose largest deflection lies at the step end.
The time constant at zero current is the intercept of the least-squares line
of tau against the step current.

usage: iv_mtau_ref.py OUT   (recordings from the folder OVN_DATA_DIR)
"""
import sys

import numpy as np
from ref_common import abf2_sweeps, single_exp, write_header
from scipy.optimize import curve_fit

NAME = "2020_03_02_0000.abf"
SWEEPS, SAMPLES = 16, 20000
DT = 1e-4  # s, 10 kHz
SKIP = 0.004  # s after the onset
WINDOW = 0.1  # s after the onset
MIN_STEP = 10.0  # pA

raw, channels = abf2_sweeps(NAME, SWEEPS, SAMPLES)


def scaled(k):
    r = raw[:, :, k]
    c = channels[k]
    gain = (c["max"] - c["min"]) / (r.max() - r.min())
    return (r - r.min()) * gain + c["min"]


vm = scaled(0)  # mV
im = scaled(1)  # pA
base = np.median(im[:, :1000], axis=1)
level = np.median(im[:, 2000:6000], axis=1)
steps = level - base
big = int(np.argmax(np.abs(steps)))
half = (base[big] + level[big]) / 2
onset = int(np.argmax((im[big] - half) * np.sign(steps[big]) > 0))
t = np.arange(SAMPLES) * DT
x0 = onset * DT
window = (t >= x0 + SKIP) & (t < x0 + WINDOW)


rows = []
for s in range(SWEEPS):
    if abs(steps[s]) < MIN_STEP:
        continue
    x = t[window] - x0
    y = vm[s][window]
    rest = vm[s][onset - 500:onset].mean()
    end = vm[s][onset + 4000:onset + 5000].mean()
    p, _ = curve_fit(single_exp, x, y, p0=[rest - end, 0.02, end])
    rows.append((s + 1, steps[s], p[1] * 1000))

current = np.array([r[1] for r in rows])
tau = np.array([r[2] for r in rows])
slope, intercept = np.polyfit(current, tau, 1)

lines = [
    "// Step onset, s from the start of each sweep of " + NAME + ".",
    "inline constexpr double kOnset = %.4f;" % x0,
    "// Membrane time constant at zero current, ms (intercept of tau against",
    "// the step current).",
    "inline constexpr double kMTau0 = %.3f;" % intercept,
    "// Per fitted sweep: sweep number, step current (pA), tau (ms).",
    "struct Sweep {",
    "  int sweep;",
    "  double current;",
    "  double tauMs;",
    "};",
    "inline constexpr Sweep kSweeps[] = {",
]
for s, i, ms in rows:
    lines.append("    {%d, %.1f, %.3f}," % (s, i, ms))
lines.append("};")
write_header(sys.argv[1], "iv_mtau_ref.py with numpy and scipy", "ivmtauref", lines)
