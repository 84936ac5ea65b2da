#!/usr/bin/python3
"""Reference values for the result statistics of every task.

Seeded float32 result arrays (with zeros for values not measured) of the I-V
sweeps, the mEPSC events, a spike train and the voltage-clamp steps, and for
several selections the expected entries (min, max, mean, sample S.D., median)
computed with numpy under the range and skip-zeros rules of each entry:
interval entries end one item before the last item, entries skipping zeros
drop them before numpy sees the values, the S.D. needs three entries in the
range, the median of a one-entry range is that entry.
Writes a C++ header (argument 1). Run with Debian's /usr/bin/python3.
"""
import sys

import numpy as np
from ref_common import f32, write_header

SEED = 20261213


def with_zeros(rng, v, p):
    v = v.copy()
    v[rng.random(v.size) < p] = 0.0
    return f32(v)


def entry(v, first, last, zs, zm):
    if last < first:
        return (0.0, 0.0, 0.0, 0.0, 0.0)
    r = v[first:last + 1]
    c = r[r != 0] if zs else r
    lo = float(c.min()) if c.size else 1e6
    hi = float(c.max()) if c.size else -1e6
    mean = float(np.mean(c)) if c.size else 0.0
    sd = float(np.std(c, ddof=1)) if (last - first >= 2 and c.size >= 2) else 0.0
    if first == last:
        med = float(r[0])
    else:
        m = r[r != 0] if zm else r
        med = float(np.median(m)) if m.size else 0.0
    return (lo, hi, mean, sd, med)


def arr(v):
    return "{" + ", ".join(float(t).hex() for t in v) + "}"


def expects(es):
    return "{" + ", ".join("{" + ", ".join(x.hex() for x in e) + "}" for e in es) + "}"


def case_table(L, task, arrays, width, fields, expect_count):
    """The task's value arrays, its case struct and the opening of its cases."""
    L.append(f"inline constexpr double k{task}[{len(arrays)}][{width}] = "
             f"{{{', '.join(arr(a) for a in arrays)}}};")
    L.append(f"struct {task}Case {{")
    L.append(f"  {fields};")
    L.append(f"  Expect e[{expect_count}];")
    L.append("};")
    L.append(f"inline const {task}Case k{task}Cases[] = {{")


def main(out):
    rng = np.random.default_rng(SEED)
    L = [
        f"inline constexpr unsigned kSeed = {SEED};",
        "",
        "struct Expect {",
        "  double min, max, mean, sd, median;",
        "};",
        "",
    ]

    # ---- I-V sweeps 1..40 (index 0 unused) -------------------------------------
    n = 40
    iv = [with_zeros(rng, np.concatenate([[0], rng.normal(m, s, n)]), p)
          for (m, s, p) in [(250, 40, 0.1), (200, 30, 0.1), (-4, 2, 0.3), (3, 1.5, 0.4),
                            (18, 5, 0.2), (0, 0, 0), (40, 15, 0.5)]]
    iv[5] = f32(np.concatenate([[0], np.floor(rng.uniform(0, 12, n)) * (rng.random(n) < 0.6)]))
    for a in iv:
        a[0] = 0.0
    L.append(f"inline constexpr int kIVSweeps = {n};")
    case_table(L, "IV", iv, n + 1, "int first, last, ignored", 7)
    for first, last in [(1, n), (3, 17), (5, 5), (8, 9), (12, 11), (30, 40)]:
        for ign in (0, 1):
            z = ign == 1
            es = [entry(a, first, last, z, z) for a in iv]
            L.append(f"  {{{first}, {last}, {ign}, {expects(es)}}},")
    L.append("};")
    L.append("")

    # ---- mEPSC events 0..599 ---------------------------------------------------------
    n = 600
    ev = [with_zeros(rng, rng.exponential(0.3, n), 0.1),   # IEI
          f32(rng.gamma(4, 5, n)),                         # Amp
          f32(rng.gamma(3, 0.4, n)),                       # RiseTime
          f32(rng.gamma(3, 2.0, n)),                       # FallTime
          with_zeros(rng, rng.gamma(3, 40, n), 0.15),      # Area
          with_zeros(rng, rng.gamma(3, 2, n), 0.15),       # NormArea
          with_zeros(rng, rng.gamma(4, 1.5, n), 0.3),      # MonoTau
          with_zeros(rng, rng.gamma(2, 0.5, n), 0.3),      # BiRiseTau
          with_zeros(rng, rng.gamma(4, 2, n), 0.3)]        # BiDecayTau
    L.append(f"inline constexpr int kMepscEvents = {n};")
    case_table(L, "Mepsc", ev, n, "int first, last, ignored, fitCount", 9)
    for first, last in [(0, n - 1), (37, 410), (100, 100), (200, 201), (5, 7)]:
        for ign in (0, 1):
            for fits in (1, 2):
                z = ign == 1
                es = [entry(ev[0], first, last - 1, z, z)]
                es += [entry(ev[k], first, last, False, False) for k in (1, 2, 3)]
                es += [entry(ev[k], first, last, True, True) for k in (4, 5)]
                zero = (0.0,) * 5
                if fits == 1:
                    es += [entry(ev[6], first, last, True, True), zero, zero]
                else:
                    es += [zero, entry(ev[7], first, last, True, True),
                           entry(ev[8], first, last, True, True)]
                L.append(f"  {{{first}, {last}, {ign}, {fits}, {expects(es)}}},")
    L.append("};")
    L.append("")

    # ---- spike train: 500 spikes, 60 bursts -----------------------------------------
    ns, nb = 500, 60
    spt = [with_zeros(rng, rng.exponential(0.05, ns), 0.05),   # ISI
           with_zeros(rng, rng.normal(0, 0.02, ns), 0.05),     # ISIDiff
           with_zeros(rng, rng.gamma(5, 0.4, nb), 0.1),        # BurstCycle
           with_zeros(rng, rng.gamma(3, 0.1, nb), 0.1),        # BurstDuration
           with_zeros(rng, rng.gamma(6, 15, nb), 0.1),         # BurstRate
           f32(np.floor(rng.uniform(2, 12, nb))),              # BurstSpikes
           with_zeros(rng, rng.uniform(0, 1, nb), 0.1)]        # BurstSI
    spt = [np.concatenate([a, np.zeros(ns - a.size)]) for a in spt]
    L.append(f"inline constexpr int kSpikes = {ns};")
    L.append(f"inline constexpr int kBursts = {nb};")
    case_table(L, "SpT", spt, ns, "int firstSpike, lastSpike, firstBurst, lastBurst, ignored", 7)
    for fs, ls, fb, lb in [(0, ns - 1, 0, nb - 1), (40, 300, 5, 33), (10, 10, 7, 7),
                           (50, 52, 9, 10), (0, -1, 0, -1)]:
        for ign in (0, 1):
            z = ign == 1
            # n spikes give n - 2 differences (indices 0 .. n - 3): a window
            # that ends at the last spike has one difference fewer.
            # With sections ignored, a 0 cycle is one across a section: out
            # of the median as of the mean; the median of the differences
            # takes them all.
            es = [entry(spt[0], fs, ls - 1, z, z),
                  entry(spt[1], fs, min(ls - 1, ns - 3), z, False),
                  entry(spt[2], fb, lb - 1, z, z)]
            es += [entry(spt[k], fb, lb, z, False) for k in (3, 4, 5, 6)]
            L.append(f"  {{{fs}, {ls}, {fb}, {lb}, {ign}, {expects(es)}}},")
    L.append("};")
    L.append("")

    # ---- voltage clamp: steps 1..50 ----------------------------------------------------
    n = 50
    vc = [with_zeros(rng, np.concatenate([[0], rng.normal(m, s, n)]), 0.15)
          for (m, s) in [(-800, 200), (-150, 40), (1.2, 0.3), (0.6, 0.2),
                         (-700, 180), (-120, 35), (1.1, 0.3), (0.5, 0.2), (900, 100)]]
    for a in vc:
        a[0] = 0.0
    L.append(f"inline constexpr int kVCSteps = {n};")
    case_table(L, "VC", vc, n + 1, "int first, last, ignored, leakSub", 5)
    for first, last in [(1, n), (4, 21), (9, 9), (3, 4)]:
        for ign in (0, 1):
            for ls in (0, 1):
                z = ign == 1
                base = 4 if ls else 0
                es = [entry(vc[base + k], first, last, z, z) for k in range(4)]
                es.append(entry(vc[8], first, last, z, z))
                L.append(f"  {{{first}, {last}, {ign}, {ls}, {expects(es)}}},")
    L.append("};")
    write_header(out, "results_stats_ref.py with numpy", "statsref", L, seed=SEED)


if __name__ == "__main__":
    main(sys.argv[1])
