#!/usr/bin/python3
"""Reference values for the Levenberg-Marquardt fitter.

Writes a C++ header (argument 1) with
  * single damped steps: the normal equations alpha = J^T W J, beta = J^T W r
    solved with numpy for (alpha + lambda diag(alpha)) d = beta, lambda 0.001,
    the step kept only when it lowers chi-square;
  * converged fits of seeded noisy data by scipy.optimize.curve_fit.
Point data are float32 values, written as hexadecimal literals so the C++
side reads exactly the numbers used here. Run with Debian's /usr/bin/python3.
"""
import sys

import numpy as np
from ref_common import f32, hexlist, write_header
from scipy.optimize import curve_fit

LAMBDA = 0.001


# ---- models: value and partial derivatives (columns of the Jacobian) --------
def f_prop(x, a):
    return a[0] * x


def j_prop(x, a):
    return np.stack([x], axis=1)


def f_anch(x, a):
    return a[0] * (x - a[1]) + a[2]


def j_anch(x, a):
    # The anchor (a2, a3) does not move: only the slope is a free parameter.
    return np.stack([x - a[1], np.zeros_like(x), np.zeros_like(x)], axis=1)


def f_line(x, a):
    return a[0] * x + a[1]


def j_line(x, a):
    return np.stack([x, np.ones_like(x)], axis=1)


def f_exp(x, a):
    return a[0] * np.exp(-x / a[1]) + a[2]


def j_exp(x, a):
    e = np.exp(-x / a[1])
    return np.stack([e, a[0] * e * x / a[1] ** 2, np.ones_like(x)], axis=1)


def f_rd(x, a):
    A, t0, tr, td, C = a
    u = x - t0
    return A * (1 - np.exp(-u / tr)) * np.exp(-u / td) + C


def j_rd(x, a):
    A, t0, tr, td, C = a
    u = x - t0
    er, ed = np.exp(-u / tr), np.exp(-u / td)
    return np.stack([
        (1 - er) * ed,
        A * ((1 - er) * ed / td - er * ed / tr),
        -A * u * er * ed / tr ** 2,
        A * u * (1 - er) * ed / td ** 2,
        np.ones_like(x),
    ], axis=1)


def f_pow(x, a):
    return a[0] * (x - a[1]) ** a[2]


def j_pow(x, a):
    A, x0, g = a
    d = x - x0
    return np.stack([d ** g, -A * g * d ** (g - 1), A * d ** g * np.log(d)], axis=1)


MODELS = {
    1: (f_prop, j_prop),
    2: (f_anch, j_anch),
    3: (f_line, j_line),
    4: (f_exp, j_exp),
    5: (f_rd, j_rd),
    6: (f_pow, j_pow),
}


def chisq(model, x, y, s, a):
    f, _ = MODELS[model]
    r = (y - f32(f(x, a))) / s
    return float(np.sum(r * r))


def damped_step(model, x, y, s, a):
    """One step from a; returns (new params, chi0, chi1, accepted)."""
    f, jac = MODELS[model]
    a = np.asarray(a, dtype=np.float64)
    w = 1.0 / (s * s)
    # The model hands over y and its derivatives as float32 values; near the
    # optimum the rounding of y matters for the residuals, so do the same.
    J = f32(jac(x, a))
    r = y - f32(f(x, a))
    alpha = J.T @ (J * w[:, None])
    beta = J.T @ (r * w)
    free = np.flatnonzero(np.any(J != 0, axis=0))  # fixed parameters keep d = 0
    A = alpha[np.ix_(free, free)].copy()
    A[np.diag_indices_from(A)] *= 1 + LAMBDA
    d = np.zeros_like(a)
    d[free] = np.linalg.solve(A, beta[free])
    trial = a + d
    c0 = chisq(model, x, y, s, a)
    c1 = chisq(model, x, y, s, trial)
    if c1 < c0:
        return trial, c0, c1, True
    return a, c0, c1, False


def main(out):
    lines = [
        "struct StepCase {",
        "  const char* name;",
        "  int model;  // 1 proportional, 2 anchored line, 3 line, 4 exp decay,",
        "              // 5 rise-decay, 6 power law",
        "  int ma;",
        "  int n;",
        "  bool perPointSigma;",
        "  const double* x;",
        "  const double* y;",
        "  const double* sigma;",
        "  double start[6];  // entries 1..ma",
        "  double expect[6];",
        "  double chisq0;  // at the start parameters",
        "  double chisq;   // returned by the step",
        "  bool accepted;",
        "};",
        "",
        "struct FitCase {",
        "  const char* name;",
        "  int model;",
        "  int ma;",
        "  int n;",
        "  double sigma;",
        "  const double* x;",
        "  const double* y;",
        "  double start[6];",
        "  double truth[6];",
        "  double popt[6];  // scipy.optimize.curve_fit",
        "};",
        "",
    ]

    # ---- single steps -------------------------------------------------------
    rng = np.random.default_rng(20261213)
    steps = []

    def add_step(name, model, ma, x, truth, noise, start, per_point, expect_accept):
        x = f32(x)
        f, _ = MODELS[model]
        y = f32(f(x, np.array(truth)) + noise * rng.standard_normal(x.size))
        if per_point:
            s = f32(0.5 + rng.random(x.size))
        else:
            s = f32(np.full(x.size, noise if noise > 0 else 1.0))
        a0 = f32(start)
        a1, c0, c1, acc = damped_step(model, x, y, s, a0)
        assert acc == expect_accept, (name, c0, c1)
        assert abs(c1 - c0) > 1e-3 * c0, name  # the decision is not a near tie
        steps.append((name, model, ma, x, y, s, per_point, a0, a1, c0,
                      c1 if acc else c0, acc))

    xs = np.linspace(0.5, 20.0, 40)
    add_step("proportional", 1, 1, xs, [1.7], 0.3, [1.0], False, True)
    add_step("anchored_line_ma3", 2, 3, xs, [0.8, 5.0, -2.0], 0.2, [0.1, 5.0, -2.0],
             True, True)
    add_step("line", 3, 2, xs, [2.5, -1.5], 0.4, [1.0, 3.0], True, True)
    xe = np.linspace(0.0, 30.0, 120)
    add_step("exp_decay", 4, 3, xe, [50.0, 5.0, 3.0], 1.0, [40.0, 6.0, 2.0], False, True)
    add_step("exp_decay_rejected", 4, 3, xe, [50.0, 5.0, 3.0], 1.0, [50.0, 20.0, 3.0],
             False, False)
    xr = np.linspace(1.0, 31.0, 150)
    add_step("rise_decay", 5, 5, xr, [-40.0, 2.0, 0.8, 6.0, -5.0], 1.0,
             [-36.0, 1.9, 0.9, 5.5, -4.0], False, True)
    # Power-law fits are ill-conditioned where x0 is small against the range of
    # x (A and g trade off): there the float32 sums alone move the step by a few
    # 1e-5. The I-V latency fit has x0 well inside a current range like this one.
    xp = np.linspace(60.0, 400.0, 12)
    add_step("power_law", 6, 3, xp, [0.9, 40.0, 0.55], 0.1, [1.0, 35.0, 0.5], True, True)

    for i, st in enumerate(steps):
        name, model, ma, x, y, s, pp, a0, a1, c0, c, acc = st
        lines.append(f"inline constexpr double kStepX{i}[] = {{{hexlist(x)}}};")
        lines.append(f"inline constexpr double kStepY{i}[] = {{{hexlist(y)}}};")
        lines.append(f"inline constexpr double kStepS{i}[] = {{{hexlist(s)}}};")
    lines.append("")
    lines.append("inline const StepCase kStepCases[] = {")
    for i, st in enumerate(steps):
        name, model, ma, x, y, s, pp, a0, a1, c0, c, acc = st
        pad = [0.0] * (6 - ma - 1)
        lines.append(
            f'  {{"{name}", {model}, {ma}, {x.size}, {"true" if pp else "false"}, '
            f"kStepX{i}, kStepY{i}, kStepS{i},\n"
            f"   {{0, {hexlist(list(a0) + pad)}}},\n"
            f"   {{0, {hexlist(list(a1) + pad)}}},\n"
            f"   {c0.hex()}, {c.hex()}, {'true' if acc else 'false'}}},")
    lines.append("};")
    lines.append("")

    # ---- converged fits of seeded noisy data --------------------------------
    fits = []

    def add_fit(name, model, ma, x, truth, noise, start, seed):
        r = np.random.default_rng(seed)
        x = f32(x)
        f, jac = MODELS[model]
        y = f32(f(x, np.array(truth)) + noise * r.standard_normal(x.size))
        if model == 2:
            def g(xx, a1):
                return f_anch(xx, [a1, truth[1], truth[2]])
            p, _ = curve_fit(g, x, y, p0=[start[0]], sigma=np.full(x.size, noise),
                             jac=lambda xx, a1: j_anch(xx, [a1, truth[1], truth[2]])[:, :1],
                             xtol=1e-15, ftol=1e-15, gtol=1e-15, maxfev=10000)
            popt = [p[0], truth[1], truth[2]]
        else:
            def g(xx, *a):
                return f(xx, a)

            def gj(xx, *a):
                return jac(xx, a)
            popt, _ = curve_fit(g, x, y, p0=start, sigma=np.full(x.size, noise), jac=gj,
                                xtol=1e-15, ftol=1e-15, gtol=1e-15, maxfev=10000)
        fits.append((name, model, ma, x, y, noise, f32(start), truth, list(popt), seed))

    add_fit("proportional", 1, 1, np.linspace(0.5, 20.0, 60), [1.7], 0.3, [1.0], 101)
    add_fit("anchored_line", 2, 3, np.linspace(-50.0, 150.0, 21), [0.45, 100.0, -60.0], 1.5,
            [0.1, 100.0, -60.0], 102)
    add_fit("line", 3, 2, np.linspace(-100.0, 200.0, 16), [0.12, -65.0], 0.8, [0.0, -60.0], 103)
    add_fit("exp_decay", 4, 3, np.arange(340) * 0.1, [-25.0, 4.0, -3.0], 3.0,
            [-20.0, 3.0, -1.0], 104)
    add_fit("rise_decay", 5, 5, np.arange(200) * 0.1 + 1.0, [-40.0, 2.0, 0.8, 6.0, -5.0],
            2.0, [-35.0, 1.8, 0.9, 5.0, -4.0], 105)
    add_fit("power_law", 6, 3, np.linspace(60.0, 400.0, 12), [0.9, 40.0, 0.55], 0.1,
            [1.0, 35.0, 0.5], 106)

    for i, ft in enumerate(fits):
        name, model, ma, x, y, noise, a0, truth, popt, seed = ft
        lines.append(f"// {name}: seed {seed}, noise S.D. {noise}")
        lines.append(f"inline constexpr double kFitX{i}[] = {{{hexlist(x)}}};")
        lines.append(f"inline constexpr double kFitY{i}[] = {{{hexlist(y)}}};")
    lines.append("")
    lines.append("inline const FitCase kFitCases[] = {")
    for i, ft in enumerate(fits):
        name, model, ma, x, y, noise, a0, truth, popt, seed = ft
        pad = [0.0] * (6 - ma - 1)
        lines.append(
            f'  {{"{name}", {model}, {ma}, {x.size}, {float(noise).hex()}, kFitX{i}, kFitY{i},\n'
            f"   {{0, {hexlist(list(a0) + pad)}}},\n"
            f"   {{0, {hexlist(list(truth) + pad)}}},\n"
            f"   {{0, {hexlist(list(popt) + pad)}}}}},")
    lines.append("};")
    lines.append("")
    # ---- a full 16 x 16 damped system ----------------------------------------
    r = np.random.default_rng(16)
    q, _ = np.linalg.qr(r.standard_normal((16, 16)))
    m = f32(q @ np.diag(np.geomspace(1.0, 200.0, 16)) @ q.T)
    b = f32(r.standard_normal(16))
    sol = np.linalg.solve(m, b)
    lines.append("// A symmetric 16 x 16 system (condition 200) and numpy.linalg.solve.")
    lines.append(f"inline constexpr double kSystem16[] = {{{hexlist(m.ravel())}}};")
    lines.append(f"inline constexpr double kRhs16[] = {{{hexlist(b)}}};")
    lines.append(f"inline constexpr double kSolution16[] = {{{hexlist(sol)}}};")
    write_header(out, "fitter_ref.py with numpy and scipy", "fitref", lines)


if __name__ == "__main__":
    main(sys.argv[1])
