"""The scipy and numpy side and the summary of bench/compare_fft.sh.

  compare_fft.py TRACE fir N          times scipy.signal.oaconvolve, prints JSON
  compare_fft.py PLATE plate N        times scipy.signal.CZT, prints JSON
  compare_fft.py SPECTRUM train       times the numpy form of the table sums, prints JSON
  compare_fft.py TMP RUNS N summary
"""
import json
import os
import statistics
import sys
from concurrent.futures import ThreadPoolExecutor

import numpy as np

from warm_timing import warm_times


def best(fn, reps=3):
    return min(warm_times(fn, reps))


def one_and_n(whole, part, n):
    """Times whole() on one thread, under scipy.fft.set_workers(n), and
    part(k) for k < n on n threads at once."""
    import scipy.fft
    pool = ThreadPoolExecutor(n)

    def workers():
        with scipy.fft.set_workers(n):
            whole()

    t1 = best(whole)
    tw = best(workers)
    ts = best(lambda: list(pool.map(part, range(n))))
    return {"one": t1, "workers": tw, "slices": ts, "many": min(tw, ts)}


def fir(path, n):
    from scipy.signal import oaconvolve
    x = -np.fromfile(path, dtype="<f4")
    i = np.arange(1281)
    w = 0.42 - 0.5 * np.cos(2 * np.pi * i / 1280) + 0.08 * np.cos(4 * np.pi * i / 1280)
    h = w * 2 * 0.05 * np.sinc(2 * 0.05 * (i - 640))
    h = (h / h.sum()).astype(np.float32)
    out = np.empty_like(x)
    m = len(x)
    cuts = [640 + k * (m - 1280) // n for k in range(n + 1)]

    def whole():
        out[:] = oaconvolve(x, h, "same")

    def part(k):
        a, b = cuts[k], cuts[k + 1]
        out[a:b] = oaconvolve(x[a - 640:b + 640], h, "valid")

    return one_and_n(whole, part, n)


def tables():
    a = 2 * np.pi * np.arange(1024) / 1024
    return np.float32(np.cos(a)), np.float32(np.sin(a))


def table_sums(q, x, sign, cos_t, sin_t, dtype):
    """The table sums of the frequencies q (steps per bin) over the bins of
    x (index 0 = bin 0): entry floor(q_i j) mod 1024, Re = sum cos x and
    Im = sign x sum sin x, in chunks of bins, by matrix-vector products in
    dtype."""
    re = np.zeros(len(q), dtype)
    im = np.zeros(len(q), dtype)
    c, s = cos_t.astype(dtype), sin_t.astype(dtype)
    for a in range(0, len(x), 4096):
        j = np.arange(a, min(a + 4096, len(x)), dtype=np.float64)
        k = np.mod(np.floor(np.outer(q, j)), 1024).astype(np.intp)
        xa = x[a:a + len(j)].astype(dtype)
        re += c[k] @ xa
        im += s[k] @ xa
    return re, sign * im


def plate(path, n):
    from scipy.signal import CZT
    raw = open(path, "rb").read()
    wells, electrodes, bins = np.frombuffer(raw, dtype="<i4", count=3)
    first, step = np.frombuffer(raw, dtype="<f8", count=2, offset=12)
    q = np.frombuffer(raw, dtype="<f4", count=400, offset=28).astype(np.float64)
    x = np.frombuffer(raw, dtype="<f4", offset=28 + 1600).reshape(wells * electrodes, bins)
    x = x.astype(np.float64)
    czt = CZT(bins, 400, w=np.exp(-2j * np.pi * step), a=np.exp(2j * np.pi * first))
    amp = np.empty((x.shape[0], 400))
    cuts = [k * x.shape[0] // n for k in range(n + 1)]

    def whole():
        amp[:] = np.abs(czt(x))

    def part(k):
        a, b = cuts[k], cuts[k + 1]
        amp[a:b] = np.abs(czt(x[a:b]))

    r = one_and_n(whole, part, n)
    ours = np.fromfile(path + ".amp", dtype="<f4").reshape(amp.shape).astype(np.float64)
    r["diff"] = float((np.abs(ours - amp).max(axis=1) / amp.max(axis=1)).max())
    # The program looks each phase up in a 1,024-entry float32 table, entry
    # floor(q_i j) mod 1024 (the phase truncated to 1/1024 of a period), and
    # sums in float32: the same sums in double for a few electrodes.
    cos_t, sin_t = tables()
    worst = 0.0
    for e in range(0, x.shape[0], x.shape[0] // 6):
        re, im = table_sums(q, x[e], -1, cos_t, sin_t, np.float64)
        table = np.sqrt(re * re + im * im)
        worst = max(worst, float(np.abs(ours[e] - table).max() / table.max()))
    r["table_diff"] = worst
    return r


def train(path):
    """The single-train spectrum of the whole SDF and its spectrogram by the
    numpy form of the same table sums (float32 tables and bins, float32
    matrix-vector products, one thread), timed, and the program's
    amplitudes against the same sums in double."""
    raw = open(path, "rb").read()
    bins, window, hop, rows = (int(v) for v in np.frombuffer(raw, dtype="<i4", count=4))
    c, m = np.frombuffer(raw, dtype="<f4", count=2, offset=16).astype(np.float64)
    q = np.frombuffer(raw, dtype="<f4", count=1024, offset=24).astype(np.float64)
    sdf = np.frombuffer(raw, dtype="<f4", count=bins, offset=24 + 4096).astype(np.float64)
    xs = np.float32(sdf - c)  # the spectrum's bins less the mean rate
    xg = np.float32(sdf - m)  # the spectrogram's, less the SDF's mean
    cos_t, sin_t = tables()
    spec = np.empty(1024)
    sg = np.empty((rows, 1024))
    starts = [3 * hop + r * hop - 3 * hop for r in range(rows)]

    def spectrum(dtype=np.float32):
        re, im = table_sums(q, xs, -1, cos_t, sin_t, dtype)
        spec[:] = np.hypot(re, im)

    def spectrogram(dtype=np.float32):
        # The table entries of a chunk of bins, shared by the rows that hold them.
        re = np.zeros((rows, 1024), dtype)
        im = np.zeros((rows, 1024), dtype)
        cc, ss = cos_t.astype(dtype), sin_t.astype(dtype)
        end = starts[-1] + 7 * hop - 1
        for a in range(0, end, 4096):
            b = min(a + 4096, end)
            j = np.arange(a, b, dtype=np.float64)
            k = np.mod(np.floor(np.outer(q, j)), 1024).astype(np.intp)
            ck, sk = cc[k], ss[k]
            xa = xg[a:b].astype(dtype)
            for r in range(rows):
                lo, hi = max(starts[r], a), min(starts[r] + 7 * hop - 1, b)
                if lo < hi:
                    re[r] += ck[:, lo - a:hi - a] @ xa[lo - a:hi - a]
                    im[r] += sk[:, lo - a:hi - a] @ xa[lo - a:hi - a]
        sg[:] = np.hypot(re, im)

    out = {"spectrum": best(spectrum), "spectrogram": best(spectrogram), "bins": bins,
           "rows": rows}
    ours = np.fromfile(path + ".amp", dtype="<f4").astype(np.float64)
    ours_sg = np.fromfile(path + ".sg", dtype="<f4").reshape(rows, 1024).astype(np.float64)
    out["spectrum_f32_diff"] = float(np.abs(ours - spec).max() / spec.max())
    out["spectrogram_f32_diff"] = float((np.abs(ours_sg - sg).max(axis=1) / sg.max(axis=1)).max())
    spectrum(np.float64)
    spectrogram(np.float64)
    out["spectrum_table_diff"] = float(np.abs(ours - spec).max() / spec.max())
    out["spectrogram_table_diff"] = float(
        (np.abs(ours_sg - sg).max(axis=1) / sg.max(axis=1)).max())
    return out


def program(path, name):
    """Seconds of each benchmark row whose name starts with name."""
    rows = json.load(open(path))["benchmarks"]
    return {x["name"].split("/real_time")[0]: x["real_time"] / 1e3 for x in rows
            if x["name"].startswith(name) and x.get("run_type", "iteration") == "iteration"}


def before(tmp):
    """The program's amplitudes against those of another build (BEFORE)."""
    b = os.environ.get("BEFORE")
    if not b:
        return
    for name, width in (("plate.bin.amp", 400), ("spec.bin.amp", 1024), ("spec.bin.sg", 1024)):
        a = np.fromfile(f"{b}/{name}", dtype="<f4").reshape(-1, width).astype(np.float64)
        o = np.fromfile(f"{tmp}/{name}", dtype="<f4").reshape(-1, width).astype(np.float64)
        d = (np.abs(a - o).max(axis=1) / np.maximum(a.max(axis=1), 1e-300)).max()
        print(f"{name} against {b}: {int((a == o).sum())} of {a.size} amplitudes the same bits, "
              f"largest difference {d:.2e} of the spectrum's peak")


def summary(tmp, runs, n):
    kinds = [("plate", "BM_PlateSpectra", "BM_PlateSpectra/threads:1/shared:1",
              f"BM_PlateSpectra/threads:{n}/shared:1", "scipy CZT")]
    if os.path.exists(f"{tmp}/fir1.json"):
        kinds.insert(0, ("fir", "BM_FirFilter", "BM_FirFilter/1", "BM_FirFilter/8", "oaconvolve"))
    for kind, bench, one, many, other in kinds:
        rows = []
        m_ = 8 if kind == "fir" else n
        for r in range(1, runs + 1):
            b = program(f"{tmp}/{kind}{r}.json", bench)
            p = json.load(open(f"{tmp}/py{kind}{r}.json"))
            load = open(f"{tmp}/load{kind}{r}").read().strip()
            c1, cn = b[one], b[many]
            rows.append((c1, cn, p["one"], p["many"], p["one"] / c1, p["many"] / cn, c1 / cn))
            extra = ""
            if kind == "plate":
                w1 = b["BM_PlateSpectra/threads:1/shared:0"]
                wn = b[f"BM_PlateSpectra/threads:{n}/shared:0"]
                extra = f"; a well at a time: 1 {w1:.3f} s, {n} {wn:.3f} s"
            print(f"{kind} round {r}: program 1 {c1:.3f} s, {m_} {cn:.3f} s; {other} 1 thread "
                  f"{p['one']:.3f} s, {m_} threads {p['many']:.3f} s (set_workers "
                  f"{p['workers']:.3f}, slices {p['slices']:.3f}); {other}/program: 1 "
                  f"{p['one'] / c1:.2f}x, {m_} {p['many'] / cn:.2f}x; program {m_} against 1 "
                  f"{c1 / cn:.2f}x{extra} ({load})")
        md = [statistics.median(c) for c in zip(*rows)]
        print(f"{kind} medians of {runs} rounds: program 1 {md[0]:.3f} s, {m_} {md[1]:.3f} s; "
              f"{other} 1 thread {md[2]:.3f} s, {m_} threads {md[3]:.3f} s; ratios "
              f"{other}/program (median of the rounds' ratios): one thread {md[4]:.2f}x, {m_} "
              f"threads {md[5]:.2f}x; program {m_} against 1 {md[6]:.2f}x")
    rows = []
    for r in range(1, runs + 1):
        b = program(f"{tmp}/train{r}.json", "BM_Spectr")
        p = json.load(open(f"{tmp}/pytrain{r}.json"))
        load = open(f"{tmp}/loadtrain{r}").read().strip()
        s, g = b["BM_SpectrumFull"], b["BM_Spectrogram"]
        rows.append((s, p["spectrum"], p["spectrum"] / s, g, p["spectrogram"],
                     p["spectrogram"] / g))
        print(f"train round {r}: spectrum (1,024 frequencies, {p['bins']:,} bins) program "
              f"{s * 1e3:.1f} ms, numpy {p['spectrum'] * 1e3:.1f} ms ({p['spectrum'] / s:.1f}x); "
              f"spectrogram program {g * 1e3:.1f} ms, numpy {p['spectrogram'] * 1e3:.1f} ms "
              f"({p['spectrogram'] / g:.1f}x) ({load})")
    md = [statistics.median(c) for c in zip(*rows)]
    print(f"train medians of {runs} rounds: spectrum program {md[0] * 1e3:.1f} ms, numpy "
          f"{md[1] * 1e3:.1f} ms, numpy/program {md[2]:.1f}x; spectrogram program "
          f"{md[3] * 1e3:.1f} ms, numpy {md[4] * 1e3:.1f} ms, numpy/program {md[5]:.1f}x")
    pl = json.load(open(f"{tmp}/pyplate1.json"))
    tr = json.load(open(f"{tmp}/pytrain1.json"))
    print(f"plate amplitudes, program against scipy's exact phases: largest difference "
          f"{pl['diff']:.2e} of the spectrum's peak (the program's phases are truncated to 1/1024 "
          f"of a period); against the table sums in double (6 electrodes): {pl['table_diff']:.2e}")
    print(f"train amplitudes against the table sums in double: spectrum "
          f"{tr['spectrum_table_diff']:.2e}, spectrogram {tr['spectrogram_table_diff']:.2e} of the "
          f"peak; against numpy's float32 form: {tr['spectrum_f32_diff']:.2e}, "
          f"{tr['spectrogram_f32_diff']:.2e}")
    before(tmp)
    if os.path.exists(f"{tmp}/chain.json"):
        chain = json.load(open(f"{tmp}/chain.json"))["benchmarks"]
        k1 = next(x for x in chain if x["name"].startswith("BM_PlateChain/workers:1/"))
        k8 = next(x for x in chain if x["name"].startswith("BM_PlateChain/workers:8/"))
        print(f"plate chain with spectra: 1 worker {k1['real_time']:.2f} s, 8 workers "
              f"{k8['real_time']:.2f} s ({k1['real_time'] / k8['real_time']:.2f}x), identical "
              f"{int(k8.get('identical', 0))} ({open(f'{tmp}/loadchain').read().strip()})")


if __name__ == "__main__":
    if sys.argv[-1] == "summary":
        summary(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]))
    elif sys.argv[2] == "train":
        json.dump(train(sys.argv[1]), sys.stdout)
    else:
        json.dump({"fir": fir, "plate": plate}[sys.argv[2]](sys.argv[1], int(sys.argv[3])),
                  sys.stdout)
