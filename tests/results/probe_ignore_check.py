#!/usr/bin/python3
"""Ignored sections through ovn-probe: a spike-time train with the section
51 - 76 s and one MEA electrode of 20 s with the section 8 - 12 s, each
analysed and sent with --ignore, against numpy from the generated spikes.
The spikes inside a section are left out, no interval spans it (nor any
8-bit word of the symbol histogram and its entropy), and the rate divides
by the time analysed less the ignored time; without --ignore the figures
differ.

Arguments: the ovn-probe executable, the recordings folder (unused), an
empty output folder. Exit status 0 on success, 1 on a mismatch, 77 when
numpy is missing. Run with Debian's /usr/bin/python3.
"""
import os
import sys

try:
    import numpy as np
except ImportError:
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from probe_checks import check, csv_table, finish, own_folder, report, run  # noqa: E402

# The kept spikes, the intervals and the symbol words as the numpy
# reference of the spike-train statistics computes them.
sys.path.insert(0, os.path.join(HERE, "..", "ref"))
from spt_gaps_ref import kept_intervals, symbol_words  # noqa: E402


def expected(pos, sections, analysed, scale=1.0):
    """Kept spikes, their intervals without those across a section (mean,
    sample S.D.) and the rate over `analysed` seconds."""
    kept, valid = kept_intervals(np.asarray(pos), sections)
    t = np.float32(kept * scale).astype(np.float64) if scale != 1.0 else kept
    isi = np.asarray(np.float32(t[1:] - t[:-1]), dtype=np.float64)[valid]
    expected.symbols = symbol_words(t, valid)
    return len(kept), isi.mean(), isi.std(ddof=1), len(kept) / analysed


def check_symbols(a, what):
    counts, n, entropy = expected.symbols
    h = a["symbol_hist"]
    check(h["words"] == n, f"{what} words {h['words']} != {n}")
    check([int(c) for c in h["counts"]] == [int(c) for c in counts], f"{what} word counts")
    near(a["entropy"], entropy, 1e-6, f"{what} entropy")


def check_analysis(a, n, mean, sd, rate, rate_rel, what):
    """The figures of `analyse` against the reference."""
    check(a["spikes"] == n, f"{what} spikes {a['spikes']} != {n}")
    near(a["isi"]["mean_s"], mean, 1e-5, f"{what} ISI mean")
    near(a["isi"]["sd_s"], sd, 1e-4, f"{what} ISI S.D.")
    near(a["rate_hz"], rate, rate_rel, f"{what} rate")
    check_symbols(a, what)


def check_row(s, table, n, mean, sd, rate, mean_key, sd_key, what):
    """The one row that `send` wrote into `table`, printed to 3 decimals."""
    check(s["rows"] == 1 and not s["messages"], f"{what} send {s}")
    r = row_of(table)[0]
    check(int(r["SpNum"]) == n, f"{what} row SpNum {r['SpNum']}")
    near(float(r[mean_key]), mean, 0.0006 / mean, f"{what} row {mean_key}")
    near(float(r[sd_key]), sd, 0.0006 / sd, f"{what} row {sd_key}")
    near(float(r["SpFreq"]), rate, 0.0006 / rate, f"{what} row SpFreq")


def near(got, want, rel, what):
    check(abs(got - want) <= rel * abs(want) + 1e-9, f"{what}: {got} != {want}")


def row_of(path):
    raw = open(path, "rb").read()
    cols, rows = csv_table(path, raw)
    return [dict(zip(cols, r)) for r in rows]


def spike_times(probe, out):
    rng = np.random.default_rng(51)
    t = np.cumsum(0.08 + rng.exponential(0.15, 800))
    t = np.float32(t[t < 99.0]).astype(np.float64)
    path = os.path.join(out, "gap_train.asc")
    with open(path, "w") as f:
        f.write("# generated train with a gap\n" + "\n".join("%.6f" % v for v in t) + "\n")
    t = np.float32([float("%.6f" % v) for v in t]).astype(np.float64)
    a = run([probe, "analyse", "--task", "3", path, "--ignore", "51:76"])
    d = a["duration_s"]
    n, mean, sd, rate = expected(t, [(51.0, 76.0)], d - 25.0)
    check_analysis(a, n, mean, sd, rate, 1e-6, "train")
    plain = run([probe, "analyse", "--task", "3", path])
    check(plain["spikes"] > n and plain["rate_hz"] < rate, "train without --ignore keeps its gap")
    s = run([probe, "send", "--task", "3", path, "--to", "csv", "--dir", out, "--ignore", "51:76"])
    check_row(s, os.path.join(out, "OVn_Params_SpT.csv"), n, mean, sd, rate, "MeanISI", "SDISI",
              "train")


def mea(probe, out):
    n, dt = 100000, 2e-4  # 20 s
    head = (f"** Ovantrellium 23.9.01\r\nHeadSize=1024\r\nNumChannels=1\r\nNumEls=1\r\n"
            f"NumWells=1\r\nNumSamples={n}\r\nADCDt=0.0002\r\n**\r\n").encode().ljust(1024, b"\0")
    rng = np.random.default_rng(8)
    trace = rng.uniform(-2.0, 2.0, n).astype(np.float32)
    at = np.cumsum(200 + np.floor(rng.exponential(1000.0, 200))).astype(np.int64)
    at = at[at < n - 200]
    trace[at] = -200.0
    path = os.path.join(out, "gap.ovnb")
    with open(path, "wb") as f:
        f.write(head + trace.astype("<f4").tobytes())
    sections = [(int(np.floor(8.0 / dt + 0.5)), int(np.floor(12.0 / dt + 0.5)))]
    ignored = (sections[0][1] - sections[0][0]) * dt
    k, mean, sd, rate = expected(at, sections, n * dt - ignored, dt)
    a = run([probe, "analyse", "--task", "5", path, "--ignore", "8:12"])
    check_analysis(a, k, mean, sd, rate, 1e-5, "MEA")
    plain = run([probe, "analyse", "--task", "5", path])
    check(plain["isi"]["mean_s"] > mean * 1.01, "MEA without --ignore keeps the interval across")
    s = run([probe, "send", "--task", "5", path, "--to", "csv", "--dir", out, "--ignore", "8:12"])
    check_row(s, os.path.join(out, "OVn_Params_MEA.csv"), k, mean, sd, rate, "ISIMean", "ISISD",
              "MEA")
    print(f"MEA 8-12 s ignored: ISI mean {a['isi']['mean_s']:.4f} s (without "
          f"{plain['isi']['mean_s']:.4f}), S.D. {a['isi']['sd_s']:.4f} s (without "
          f"{plain['isi']['sd_s']:.4f}), rate {a['rate_hz']:.3f} Hz (without "
          f"{plain['rate_hz']:.3f})")


def main(probe, out):
    out = own_folder(out)
    for sub in ("spt", "mea"):
        os.makedirs(os.path.join(out, sub))
    spike_times(probe, os.path.join(out, "spt"))
    mea(probe, os.path.join(out, "mea"))
    # A section that does not parse is a usage error.
    import subprocess
    bad = subprocess.run([probe, "analyse", "--task", "3", "x.asc", "--ignore", "5"],
                         capture_output=True)
    check(bad.returncode == 2, f"--ignore 5: exit {bad.returncode}")
    # A plate list keeps every spike of its electrodes, as in the window.
    plate = os.path.join(sys.argv[2], "plate1_DIV3_spike_list.csv")
    if os.path.exists(plate):
        p = subprocess.run([probe, "analyse", "--task", "3", plate, "--ignore", "1:2"],
                           capture_output=True, text=True)
        check(p.returncode == 2 and "single train" in p.stderr, f"plate --ignore: {p.returncode}")
    return finish(report(40), out)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[3]))
