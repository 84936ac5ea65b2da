#!/usr/bin/python3
"""Ignored sections through ovn-probe: a spike-time train with the section
51 - 76 s, one MEA electrode of 20 s with the section 8 - 12 s and a made
24-well plate list of 60 s with the section 20 - 30 s, each analysed and sent
with --ignore, against numpy from the generated spikes.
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


def plate(probe, out):
    """A made 24-well list: three electrodes of well A1 fire bursts and
    single spikes over 60 s; the section 20 - 30 s. Each electrode's count,
    rate, bursts and sent row leave the section out as a single train does."""
    rng = np.random.default_rng(24)
    names = ["A1_11", "A1_12", "A1_21"]
    trains = {}
    for k, name in enumerate(names):
        t = []
        for onset in np.arange(1.0 + 0.3 * k, 58.0, 2.0 + 0.5 * k):
            t += list(onset + np.cumsum(0.01 + rng.exponential(0.01, 6)))
        t += list(rng.uniform(0.5, 59.5, 40))
        trains[name] = np.sort(np.float32([float("%.5f" % v) for v in t]).astype(np.float64))
    rows = sorted((v, n) for n, t in trains.items() for v in t)
    path = os.path.join(out, "made_plate.csv")
    with open(path, "w") as f:
        f.write("Investigator,,Time (s),Electrode,Amplitude(mV)\n")
        for i, (v, n) in enumerate(rows):
            head = ("Experiment ID," if i == 0 else
                    "   Plate Type,Maestro 24-Well," if i == 1 else ",,")
            if i == 1:
                f.write("%s%.5f,%s,0.05\n" % (head, v, n))
            else:
                f.write("%s%s%.5f,%s,0.05\n" % (head, "," if i == 0 else "", v, n))
        f.write("Well Info,,,\n")
    section = (20.0, 30.0)
    plain = run([probe, "analyse", "--task", "3", path, "--well", "0"])
    a = run([probe, "analyse", "--task", "3", path, "--well", "0", "--ignore", "20:30"])
    d = a["recording_duration_s"]
    check(a["ignored_sections"] == 1, "plate ignored_sections")
    got = {e["name"]: e for e in a["wells"][0]["electrodes"]}
    was = {e["name"]: e for e in plain["wells"][0]["electrodes"]}
    expect = {}
    for name, t in trains.items():
        kept, valid = kept_intervals(t, [section])
        isi = np.asarray(np.float32(kept[1:] - kept[:-1]), dtype=np.float64)[valid]
        expect[name] = (len(kept), isi.mean(), isi.std(ddof=1), len(kept) / (d - 10.0))
        e = got.get(name)
        check(e is not None, f"plate electrode {name} missing")
        if e is None:
            continue
        check(e["spikes"] == len(kept), f"plate {name} spikes {e['spikes']} != {len(kept)}")
        near(e["rate_hz"], len(kept) / (d - 10.0), 1e-6, f"plate {name} rate")
        check(was[name]["spikes"] == len(t) and was[name]["spikes"] > e["spikes"],
              f"plate {name} without --ignore keeps every spike")
        # No burst lies inside the section; bursts begin on both sides of it.
        check(all(not (section[0] <= b[0] <= section[1]) for b in e["burst_list"]),
              f"plate {name} burst inside the section")
        check(e["bursts"] < was[name]["bursts"], f"plate {name} bursts of the section left out")
    diag = a["wells"][0]["diagnosis"][0]
    total = sum(v[0] for v in expect.values())
    check(diag.endswith(": %d" % total), f"plate diagnosis {diag} != {total}")
    s = run([probe, "send", "--task", "3", path, "--well", "1", "--to", "csv", "--dir", out,
             "--ignore", "20:30"])
    check(s["rows"] == 3 and not s["messages"], f"plate send {s}")
    sent = row_of(os.path.join(out, "OVn_Params_MUA.csv"))
    for r, name in zip(sent, names):
        n, mean, sd, rate = expect[name]
        check(int(r["SpNum"]) == n, f"plate row {name} SpNum {r['SpNum']} != {n}")
        near(float(r["ISIMean"]), mean, 0.0006 / mean, f"plate row {name} ISIMean")
        near(float(r["ISISD"]), sd, 0.0006 / sd, f"plate row {name} ISISD")
        near(float(r["SpFreq"]), rate, 0.0006 / rate, f"plate row {name} SpFreq")
    print(f"plate 20-30 s ignored: A1_11 {expect['A1_11'][0]} of {len(trains['A1_11'])} spikes, "
          f"{got['A1_11']['rate_hz']:.3f} Hz (without {was['A1_11']['rate_hz']:.3f}), "
          f"bursts {got['A1_11']['bursts']} (without {was['A1_11']['bursts']})")


def main(probe, out):
    out = own_folder(out)
    for sub in ("spt", "mea", "plate"):
        os.makedirs(os.path.join(out, sub))
    spike_times(probe, os.path.join(out, "spt"))
    mea(probe, os.path.join(out, "mea"))
    plate(probe, os.path.join(out, "plate"))
    # A section that does not parse is a usage error.
    import subprocess
    bad = subprocess.run([probe, "analyse", "--task", "3", "x.asc", "--ignore", "5"],
                         capture_output=True)
    check(bad.returncode == 2, f"--ignore 5: exit {bad.returncode}")
    return finish(report(40), out)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[3]))
