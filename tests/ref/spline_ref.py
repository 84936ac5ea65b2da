#!/usr/bin/python3
"""Reference values for the cubic spline and the least-squares line.

The spline here is built independently of the C++ elimination: the second
derivatives M of the Forsythe-Malcolm-Moler spline are solved with numpy from
the full linear system (continuity of the first derivative at every inner knot;
at each end the third derivative of the spline equals that of the cubic through
the four end points), and the spline is evaluated from M. With three knots the
end conditions make it the parabola through them (numpy.polyfit of degree 2).
The line comes from numpy.polyfit of degree 1. Knots, values and evaluation
points are float32 numbers, written as hexadecimal literals. Writes a C++
header (argument 1). Run with Debian's /usr/bin/python3.
"""
import sys

import numpy as np
from ref_common import f32, hexlist, write_header


def third_divided_difference(x, y):
    d1 = np.diff(y) / np.diff(x)
    d2 = np.diff(d1) / (x[2:] - x[:-2])
    return (d2[1] - d2[0]) / (x[3] - x[0])


def fmm_second_derivatives(x, y):
    n = x.size
    h = np.diff(x)
    delta = np.diff(y) / h
    A = np.zeros((n, n))
    r = np.zeros(n)
    for i in range(1, n - 1):
        A[i, i - 1] = h[i - 1]
        A[i, i] = 2 * (h[i - 1] + h[i])
        A[i, i + 1] = h[i]
        r[i] = 6 * (delta[i] - delta[i - 1])
    # S''' on the first and last interval = 6 x third divided difference.
    A[0, 0], A[0, 1] = -1.0, 1.0
    r[0] = 6 * h[0] * third_divided_difference(x[:4], y[:4])
    A[-1, -2], A[-1, -1] = -1.0, 1.0
    r[-1] = 6 * h[-1] * third_divided_difference(x[-4:], y[-4:])
    return np.linalg.solve(A, r)


def fmm_eval(x, y, M, u):
    n = x.size
    i = np.clip(np.searchsorted(x, u, side="right") - 1, 0, n - 2)
    h = x[i + 1] - x[i]
    a = x[i + 1] - u
    b = u - x[i]
    return (M[i] * a ** 3 / (6 * h) + M[i + 1] * b ** 3 / (6 * h)
            + (y[i] / h - M[i] * h / 6) * a + (y[i + 1] / h - M[i + 1] * h / 6) * b)


def main(out):
    rng = np.random.default_rng(31337)
    cases = []

    # Irregular knots, smooth values; evaluation also outside the knots.
    x = f32(np.sort(rng.uniform(0.0, 10.0, 40)))
    y = f32(np.sin(1.3 * x) * 20.0 + 0.5 * x ** 2 - 60.0)
    u = f32(np.concatenate([[x[0] - 0.05], rng.uniform(x[0], x[-1], 200), [x[-1], x[-1] + 0.05]]))
    cases.append(("irregular_40", x, y, u, fmm_eval(x, y, fmm_second_derivatives(x, y), u)))

    # An action-potential-like waveform sampled every 50 us, resampled at 10 us.
    dt = 5e-5
    t = np.arange(600) * dt
    ap = -65.0 + 100.0 * np.exp(-((t - 0.008) / 0.0006) ** 2) \
        - 8.0 * np.exp(-((t - 0.012) / 0.004) ** 2)
    x = f32(t)
    y = f32(ap)
    u = f32(np.arange(0, 3000, 7) * np.float32(1e-5))
    cases.append(("action_potential_600", x, y, u,
                  fmm_eval(x, y, fmm_second_derivatives(x, y), u)))

    # Three knots: the parabola through them.
    x = f32([0.5, 1.75, 4.0])
    y = f32([2.0, -1.0, 3.5])
    u = f32(np.linspace(0.0, 4.5, 19))
    cases.append(("three_knots", x, y, u, np.polyval(np.polyfit(x, y, 2), u)))

    lines = [
        "struct SplineCase {",
        "  const char* name;",
        "  int n;",
        "  const double* x;  // knots 1..n stored from index 0",
        "  const double* y;",
        "  int m;",
        "  const double* u;",
        "  const double* s;  // reference spline at u",
        "};",
        "",
    ]
    for k, (name, x, y, u, s) in enumerate(cases):
        lines.append(f"inline constexpr double kX{k}[] = {{{hexlist(x)}}};")
        lines.append(f"inline constexpr double kY{k}[] = {{{hexlist(y)}}};")
        lines.append(f"inline constexpr double kU{k}[] = {{{hexlist(u)}}};")
        lines.append(f"inline constexpr double kS{k}[] = {{{hexlist(s)}}};")
    lines.append("")
    lines.append("inline const SplineCase kSplineCases[] = {")
    for k, (name, x, y, u, s) in enumerate(cases):
        lines.append(f'  {{"{name}", {x.size}, kX{k}, kY{k}, {u.size}, kU{k}, kS{k}}},')
    lines.append("};")
    lines.append("")

    # ---- least-squares line --------------------------------------------------
    lines += [
        "struct LineCase {",
        "  const char* name;",
        "  int n;",
        "  const double* x;",
        "  const double* y;",
        "  int from, to;  // 1-based, inclusive",
        "  double slope, intercept;  // numpy.polyfit",
        "};",
        "",
    ]
    lcases = []
    x = f32(np.linspace(-100.0, 200.0, 31))
    y = f32(0.12 * x - 65.0 + rng.normal(0.0, 0.8, x.size))
    lcases.append(("iv_current_sweep", x, y, 1, 31))
    lcases.append(("iv_middle_range", x, y, 6, 20))
    lcases.append(("three_points", x, y, 10, 12))
    x = f32(rng.uniform(0.0, 1.0, 200))
    y = f32(-3.5 * x + 0.25 + rng.normal(0.0, 0.1, x.size))
    lcases.append(("scattered_200", x, y, 1, 200))
    for k, (name, x, y, a, b) in enumerate(lcases):
        lines.append(f"inline constexpr double kLX{k}[] = {{{hexlist(x)}}};")
        lines.append(f"inline constexpr double kLY{k}[] = {{{hexlist(y)}}};")
    lines.append("")
    lines.append("inline const LineCase kLineCases[] = {")
    for k, (name, x, y, a, b) in enumerate(lcases):
        slope, icpt = np.polyfit(x[a - 1:b], y[a - 1:b], 1)
        lines.append(f'  {{"{name}", {x.size}, kLX{k}, kLY{k}, {a}, {b}, '
                     f"{float(slope).hex()}, {float(icpt).hex()}}},")
    lines.append("};")
    write_header(out, "spline_ref.py with numpy", "splineref", lines)


if __name__ == "__main__":
    main(sys.argv[1])
