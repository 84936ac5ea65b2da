"""The scipy side and the summary of bench/compare_fft.sh.

  compare_fft.py TRACE fir     times scipy.signal.oaconvolve, prints JSON
  compare_fft.py PLATE plate   times scipy.signal.CZT, prints JSON
  compare_fft.py TMP RUNS summary
"""
import json
import statistics
import sys
from concurrent.futures import ThreadPoolExecutor

import numpy as np

from warm_timing import warm_times


def best(fn, reps=3):
    return min(warm_times(fn, reps))


def one_and_eight(whole, part):
    """Times whole() on one thread, under scipy.fft.set_workers(8), and
    part(k) for k < 8 on eight threads at once."""
    import scipy.fft
    pool = ThreadPoolExecutor(8)

    def workers8():
        with scipy.fft.set_workers(8):
            whole()

    t1 = best(whole)
    tw = best(workers8)
    ts = best(lambda: list(pool.map(part, range(8))))
    return {"one": t1, "workers8": tw, "slices8": ts, "eight": min(tw, ts)}


def fir(path):
    from scipy.signal import oaconvolve
    x = -np.fromfile(path, dtype="<f4")
    i = np.arange(1281)
    w = 0.42 - 0.5 * np.cos(2 * np.pi * i / 1280) + 0.08 * np.cos(4 * np.pi * i / 1280)
    h = w * 2 * 0.05 * np.sinc(2 * 0.05 * (i - 640))
    h = (h / h.sum()).astype(np.float32)
    out = np.empty_like(x)
    n = len(x)
    cuts = [640 + k * (n - 1280) // 8 for k in range(9)]

    def whole():
        out[:] = oaconvolve(x, h, "same")

    def part(k):
        a, b = cuts[k], cuts[k + 1]
        out[a:b] = oaconvolve(x[a - 640:b + 640], h, "valid")

    return one_and_eight(whole, part)


def plate(path):
    from scipy.signal import CZT
    raw = open(path, "rb").read()
    wells, electrodes, bins = np.frombuffer(raw, dtype="<i4", count=3)
    first, step = np.frombuffer(raw, dtype="<f8", count=2, offset=12)
    q = np.frombuffer(raw, dtype="<f4", count=400, offset=28).astype(np.float64)
    x = np.frombuffer(raw, dtype="<f4", offset=28 + 1600).reshape(wells * electrodes, bins)
    x = x.astype(np.float64)
    czt = CZT(bins, 400, w=np.exp(-2j * np.pi * step), a=np.exp(2j * np.pi * first))
    amp = np.empty((x.shape[0], 400))
    cuts = [k * x.shape[0] // 8 for k in range(9)]

    def whole():
        amp[:] = np.abs(czt(x))

    def part(k):
        a, b = cuts[k], cuts[k + 1]
        amp[a:b] = np.abs(czt(x[a:b]))

    r = one_and_eight(whole, part)
    ours = np.fromfile(path + ".amp", dtype="<f4").reshape(amp.shape).astype(np.float64)
    r["diff"] = float((np.abs(ours - amp).max(axis=1) / amp.max(axis=1)).max())
    # The program looks each phase up in a 1,024-entry float32 table, entry
    # floor(q_i j) mod 1024 (the phase truncated to 1/1024 of a period), and
    # sums in float32: the same sums in double for a few electrodes.
    a = 2 * np.pi * np.arange(1024) / 1024
    cos_t = np.float32(np.cos(a)).astype(np.float64)
    sin_t = np.float32(np.sin(a)).astype(np.float64)
    k = np.mod(np.floor(np.outer(q, np.arange(bins, dtype=np.float64))), 1024).astype(np.int64)
    worst = 0.0
    for e in range(0, x.shape[0], x.shape[0] // 6):
        re = (cos_t[k] * x[e]).sum(axis=1)
        im = -(sin_t[k] * x[e]).sum(axis=1)
        table = np.sqrt(re * re + im * im)
        worst = max(worst, float(np.abs(ours[e] - table).max() / table.max()))
    r["table_diff"] = worst
    return r


def program(path, name):
    """Seconds of each benchmark row whose name starts with name."""
    rows = json.load(open(path))["benchmarks"]
    return {x["name"].split("/real_time")[0]: x["real_time"] / 1e3 for x in rows
            if x["name"].startswith(name)}


def summary(tmp, runs):
    for kind, bench, one, eight, other in (
            ("fir", "BM_FirFilter", "BM_FirFilter/1", "BM_FirFilter/8", "oaconvolve"),
            ("plate", "BM_PlateSpectra", "BM_PlateSpectra/threads:1", "BM_PlateSpectra/threads:8",
             "scipy CZT")):
        rows = []
        for r in range(1, runs + 1):
            b = program(f"{tmp}/{kind}{r}.json", bench)
            p = json.load(open(f"{tmp}/py{kind}{r}.json"))
            load = open(f"{tmp}/load{kind}{r}").read().strip()
            c1, c8 = b[one], b[eight]
            rows.append((c1, c8, p["one"], p["eight"], p["one"] / c1, p["eight"] / c8, c1 / c8))
            print(f"{kind} round {r}: program 1 {c1:.3f} s, 8 {c8:.3f} s; {other} 1 thread "
                  f"{p['one']:.3f} s, 8 threads {p['eight']:.3f} s (set_workers "
                  f"{p['workers8']:.3f}, slices {p['slices8']:.3f}); {other}/program: 1 "
                  f"{p['one'] / c1:.2f}x, 8 {p['eight'] / c8:.2f}x; program 8 against 1 "
                  f"{c1 / c8:.2f}x ({load})")
        m = [statistics.median(c) for c in zip(*rows)]
        print(f"{kind} medians of {runs} rounds: program 1 {m[0]:.3f} s, 8 {m[1]:.3f} s; {other} "
              f"1 thread {m[2]:.3f} s, 8 threads {m[3]:.3f} s; ratios {other}/program (median "
              f"of the rounds' ratios): one thread {m[4]:.2f}x, eight threads {m[5]:.2f}x; "
              f"program 8 against 1 {m[6]:.2f}x")
    diff = json.load(open(f"{tmp}/pyplate1.json"))["diff"]
    table = json.load(open(f"{tmp}/pyplate1.json"))["table_diff"]
    print(f"plate amplitudes, program against scipy's exact phases: largest difference "
          f"{diff:.2e} of the spectrum's peak (the program's phases are truncated to 1/1024 of a "
          f"period); against the table sums in double (6 electrodes): {table:.2e}")
    chain = json.load(open(f"{tmp}/chain.json"))["benchmarks"]
    k1 = next(x for x in chain if x["name"].startswith("BM_PlateChain/workers:1/"))
    k8 = next(x for x in chain if x["name"].startswith("BM_PlateChain/workers:8/"))
    print(f"plate chain with spectra: 1 worker {k1['real_time']:.2f} s, 8 workers "
          f"{k8['real_time']:.2f} s ({k1['real_time'] / k8['real_time']:.2f}x), identical "
          f"{int(k8.get('identical', 0))} ({open(f'{tmp}/loadchain').read().strip()})")


if __name__ == "__main__":
    if sys.argv[-1] == "summary":
        summary(sys.argv[1], int(sys.argv[2]))
    else:
        json.dump({"fir": fir, "plate": plate}[sys.argv[-1]](sys.argv[1]), sys.stdout)
