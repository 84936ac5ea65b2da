#!/usr/bin/python3
"""Sends an mEPSC recording, a spike train, the multi-unit view of a plate
spike list and an electrode of an MEA file with ovn-probe to a workbook, a CSV and a TXT table, and reads
them back with openpyxl, pandas (or the csv module where pandas is missing)
and plain text. The headers must be those of param_headers.tsv; the values
those that an independent computation gives from what `ovn-probe analyse`
and `ovn-probe open` print (and, for the spike train and the plate, from the
input files themselves), to the written precision. Each CSV and TXT Send
runs again under a German environment: the same rows, each number with a
decimal comma, the CSV rows still as many fields as the header names.

Arguments: the ovn-probe executable, the recordings folder, an empty output
folder. Exit status 0 on success, 1 on a mismatch, 77 when openpyxl or numpy
is missing. Run with Debian's /usr/bin/python3.
"""
import math
import os
import random
import re
import sys

try:
    import numpy as np
    import openpyxl
except ImportError:
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "ref"))
import mua_ref  # noqa: E402
from german_locale import GERMAN, german_installed  # noqa: E402
from probe_checks import CSV_READER, check, csv_table, finish, own_folder, report, run  # noqa: E402
def headers(table):
    rows = []
    for line in open(os.path.join(HERE, "param_headers.tsv"), encoding="utf-8"):
        if line.startswith("#") or not line.strip():
            continue
        f = line.rstrip("\n").split("\t")
        if f[0] == table:
            rows.append({"excel": f[2], "text": f[3], "unit": f[4], "comment": f[5],
                         "colour": f[6]})
    return rows


# ---- statistics of one entry: mean, S.D. (three entries or more; with
# skipping zeros two non-zero values), median ------------------------------------------

def entry(values, skip_zeros):
    v = np.asarray(values, dtype=np.float64)
    n = len(v)
    if n == 0:
        return 0.0, 0.0, 0.0
    c = v[v != 0] if skip_zeros else v
    mean = float(c.mean()) if len(c) else 0.0
    sd = float(c.std(ddof=1)) if n >= 3 and len(c) >= 2 else 0.0
    median = float(v[0]) if n == 1 else (float(np.median(c)) if len(c) else 0.0)
    return mean, median, sd


# ---- expected cells -----------------------------------------------------------------------
# Each expected column: (value, decimals, zero_empty_in_sheet, positive_only_in_text);
# decimals None: an integer; a str: a text.

def R(v, d, zero_empty=False, positive_only=False):
    return (v, d, zero_empty, positive_only)


def close(got, want, d, p=6):
    if want == 0:
        return abs(got) <= 0.5 * 10 ** -d * (1 + 1e-9)
    digits = math.floor(math.log10(abs(want))) + 1
    unit = 10 ** max(-d, digits - p)
    return abs(got - want) <= 0.5 * unit + 1e-5 * abs(want) + 1e-9


def check_sheet_row(ws, row, table, expect, what):
    for k, h in enumerate(headers(table)):
        cell = ws.cell(row, k + 1).value
        name = h["text"]
        if name not in expect:
            continue
        v, d, zero_empty, _ = expect[name]
        tag = f"{what} sheet row {row} {h['excel']}"
        if isinstance(v, str):
            check(cell == (" " if v == "* Empty *" else v), f"{tag}: {cell!r} != {v!r}")
        elif v is None:
            check(cell is None, f"{tag}: {cell!r} for an empty cell")
        elif v == 0 and zero_empty:
            check(cell is None, f"{tag}: {cell!r} for 0")
        else:
            check(isinstance(cell, (int, float)) and close(cell, v, d or 0, 99),
                  f"{tag}: {cell!r} vs {v}")


def check_text_fields(fields, table, expect, what):
    hs = headers(table)
    check(len(fields) == len(hs), f"{what}: {len(fields)} fields")
    for k, h in enumerate(hs):
        name = h["text"]
        if name not in expect or k >= len(fields):
            continue
        v, d, _, positive_only = expect[name]
        f = fields[k]
        tag = f"{what} {name}"
        if isinstance(v, str):
            check(f == v, f"{tag}: {f!r} != {v!r}")
        elif v is None or (positive_only and not v > 0):
            check(f == "", f"{tag}: {f!r} for an empty field")
        elif d is None:
            check(f == str(int(v)), f"{tag}: {f!r} != {int(v)}")
        else:
            ok = "." in f and len(f.split(".")[1]) == d
            check(ok and close(float(f), v, d), f"{tag}: {f!r} vs {v}")


def check_header_sheet(ws, table, what):
    for k, h in enumerate(headers(table)):
        c = ws.cell(3, k + 1)
        check(c.value == h["excel"], f"{what} name {k + 1}: {c.value!r}")
        check(ws.cell(4, k + 1).value == h["unit"], f"{what} unit {k + 1}")
        check(c.comment is not None and c.comment.text == h["comment"], f"{what} comment {k + 1}")
        if h["colour"]:
            bgr = int(h["colour"], 16)
            rgb = "%02X%02X%02X" % (bgr & 255, (bgr >> 8) & 255, bgr >> 16)
            check(c.fill.fill_type == "solid" and str(c.fill.fgColor.rgb)[-6:] == rgb,
                  f"{what} header colour {k + 1}")


def read_csv_rows(path, table, what):
    raw = open(path, "rb").read()
    check(raw.endswith(b",\r\n") and b"\n" not in raw.replace(b"\r\n", b""), f"{what} line ends")
    hs = headers(table)
    names, rows = csv_table(path, raw)
    check(names == [h["text"] for h in hs], f"{what} names {names}")
    units = raw.decode().split("\r\n")[3].split(",")[:-1]
    check(units == [h["unit"] for h in hs], f"{what} units")
    return rows


def read_txt_rows(path, table, what):
    raw = open(path, "rb").read()
    check(b"\t" not in raw, f"{what} has a tab")
    lines = raw.decode().split("\r\n")[:-1]
    n = len(headers(table))

    def split(line):
        f = [line[0:48], line[48:68], line[68:88], line[88:108]]
        f += [line[108 + 10 * k:118 + 10 * k] for k in range(n - 4)]
        return [x.strip() for x in f]
    check(split(lines[2]) == [h["text"] for h in headers(table)], f"{what} names")
    check(split(lines[3]) == [h["unit"] for h in headers(table)], f"{what} units")
    for line in lines[4:]:
        check(len(line) == 108 + 10 * (n - 4), f"{what} line length {len(line)}")
    return [split(line) for line in lines[4:]]


def send(probe, task, path, kind, out, *extra, env=None):
    s = run([probe, "send", "--task", str(task), path, "--to", kind, "--dir", out] + list(extra),
            env)
    check(not s["messages"], f"send {task} {kind}: {s['messages']}")
    return s


# ---- the same rows under a decimal comma ------------------------------------------------

NUMBER = re.compile(r"-?[0-9]+\.[0-9]+(E[+-][0-9]+)?")


def with_decimal_comma(field):
    return field.replace(".", ",") if NUMBER.fullmatch(field) else field


def check_decimal_comma(probe, task, path, out, table, csv_rows, txt_rows, *extra):
    """The Send again under a German environment, whose decimal separator is
    the comma, into the folder `out`/de: the CSV and TXT tables hold the rows
    written under the point (`csv_rows`, `txt_rows`) with a decimal comma in
    every number, and each CSV row reads back as the header's fields."""
    if not german_installed():
        return
    sub = os.path.join(out, "de")
    os.makedirs(sub, exist_ok=True)
    env = dict(os.environ, LC_ALL=GERMAN, LANG=GERMAN)
    for kind in ("csv", "txt"):
        send(probe, task, path, kind, sub, *extra, env=env)
    what = f"{table} decimal comma"
    rows = read_csv_rows(os.path.join(sub, f"OVn_Params_{table}.csv"), table, what + " CSV")
    expected = [[with_decimal_comma(f) for f in r] for r in csv_rows]
    check(rows == expected, f"{what} CSV rows {rows[:1]} for {expected[:1]}")
    check(any("," in f for r in rows for f in r[4:]), f"{what} CSV: no decimal comma")
    rows = read_txt_rows(os.path.join(sub, f"OVn_Params_{table}.txt"), table, what + " TXT")
    expected = [[with_decimal_comma(f) for f in r] for r in txt_rows]
    check(rows == expected, f"{what} TXT rows {rows[:1]} for {expected[:1]}")


def common(name):
    return {"Filename": R(name, None), "BrainReg": R("* Empty *", None),
            "CellTyp": R("* Empty *", None), "TreatGr": R("* Empty *", None)}


# ---- mEPSC ------------------------------------------------------------------------------

def mepsc(probe, data, out):
    path = os.path.join(data, "File_axon_1.abf")
    opened = run([probe, "open", "--task", "2", path])
    a = run([probe, "analyse", "--task", "2", path, "--outward"])
    ev = a["events"]
    n = len(ev)
    ign = len(a["ignored"]) > 0
    dt = opened["sampling_interval_s"]
    samples = opened["channels"][0]["samples"]

    def rows_for(sel, t0, t1):
        e = [x for x in ev if sel(x)]
        iei = entry([x["interval_s"] for x in e[:-1]], ign)
        amp = entry([x["amplitude_pA"] for x in e], False)
        area = entry([x["area"] for x in e], True)
        tau = entry([x["fit_tau_ms"] for x in e], True)
        x = common("File_axon_1.abf")
        x.update({"Vhold": R(a["vhold_mV"], 2), "INoise": R(a["threshold_pA"], 2),
                  "Alg": R(a["algorithm"], None), "Time0": R(t0, 2), "Time1": R(t1, 2),
                  "NumMinis": R(len(e), None), "FitFunc": R(1, None, True)})
        for prefix, (m, md, sd), d in (("IEI", iei, 3), ("Amp", amp, 2), ("Area", area, 2),
                                       ("Tau", tau, 2)):
            x[prefix + "Mean"] = R(m, d, True)
            x[prefix + ("Med" if prefix != "Tau" else "Med")] = R(md, d, True)
            x[prefix + "SD"] = R(sd, d, True)
        for k in ("Tau1Mean", "Tau1Med", "Tau1SD", "Tau2Mean", "Tau2Med", "Tau2SD"):
            x[k] = R(0, 2, True)
        return x

    full = rows_for(lambda x: True, 0, (samples - 1) * dt)
    full.update({"Select": R("Full", None), "EvFreq": R(a["frequency_hz"], 3, True),
                 "NumFits": R(a["MepscFitCount"], None)})
    ctl = rows_for(lambda x: 10 <= x["time_s"] < 50, 10, 50)
    ctl["Select"] = R("Control", None)
    # A range row counts the fits of its own events only.
    ctl["NumFits"] = R(sum(1 for x in ev if 10 <= x["time_s"] < 50 and x["fit_tau_ms"] != 0), None)
    check(n > 100 and full["AmpMean"][0] > 0, f"mEPSC events {n}")

    s = send(probe, 2, path, "xlsx", out, "--outward", "--explain", "--roi", "10:50:1")
    check(s["rows"] == 2, f"mEPSC xlsx rows {s['rows']}")
    ws = openpyxl.load_workbook(s["workbook"])["mEPSC params"]
    check_header_sheet(ws, "mEPSC", "mEPSC")
    check_sheet_row(ws, 5, "mEPSC", full, "mEPSC")
    check_sheet_row(ws, 6, "mEPSC", ctl, "mEPSC")
    lab = ws.cell(6, 10)
    check(lab.fill.fill_type == "solid" and str(lab.fill.fgColor.rgb)[-6:] == "87CEFA",
          "mEPSC label colour")
    for c in (6, 7, 8, 9, 24):
        check(str(ws.cell(5, c).font.color.rgb)[-6:] == "C0C0C0", f"mEPSC grey column {c}")
    for kind in ("csv", "txt"):
        for _ in range(2):
            check(send(probe, 2, path, kind, out, "--outward")["rows"] == 1, f"mEPSC {kind}")
    rows = read_csv_rows(os.path.join(out, "OVn_Params_mEPSC.csv"), "mEPSC", "mEPSC CSV")
    check(len(rows) == 2, "mEPSC CSV rows")
    for r in rows:
        check_text_fields(r, "mEPSC", full, "mEPSC CSV")
    txt = read_txt_rows(os.path.join(out, "OVn_Params_mEPSC.txt"), "mEPSC", "mEPSC TXT")
    check(len(txt) == 2, "mEPSC TXT rows")
    for r in txt:
        check_text_fields(r, "mEPSC", full, "mEPSC TXT")
    check_decimal_comma(probe, 2, path, out, "mEPSC", rows[:1], txt[:1], "--outward")


# ---- spike train ----------------------------------------------------------------------

def spike_train(probe, out):
    random.seed(7)
    t, x = [], 0.3
    for _ in range(20):
        t += [x + 0.01 * k + 0.001 * random.random() for k in range(5)]
        x += 1.0 + 0.05 * random.random()
        t.append(x - 0.4)
    path = os.path.join(out, "train.asc")
    with open(path, "w") as f:
        f.write("# synthetic spike train\n" + "\n".join("%.6f" % v for v in t) + "\n")
    times = np.array([float(np.float32(float("%.6f" % v))) for v in t])
    a = run([probe, "analyse", "--task", "3", path])
    b = a["bursts"]
    check(a["spikes"] == len(times) and len(b) > 5, f"spike train {a['spikes']} {len(b)}")
    x = common("train.asc")
    x.update({"Select": R("Full", None), "Time0": R(0, 2), "Time1": R(a["duration_s"], 2),
              "SpNum": R(len(times), None), "SpFreq": R(len(times) / a["duration_s"], 3, True),
              "BurstNum": R(len(b), None)})
    for names, vals in ((("MeanISI", "MedISI", "SDISI"), entry(np.diff(times), False)),
                        (("BCPMean", "BCPMed", "BCPSD"), entry([q["cycle_s"] for q in b[:-1]], False)),
                        (("BLMean", "BLMed", "BLSD"), entry([q["end_s"] - q["start_s"] for q in b], False)),
                        (("BSpNMean", "BSpNMed", "BSpNSD"), entry([q["spikes"] for q in b], False)),
                        (("BFrMean", "BFrMed", "BFrSD"), entry([q["rate_hz"] for q in b], False)),
                        (("BrsMean", "BrsMed", "BrsSD"), entry([q["si"] for q in b], False))):
        for nm, v in zip(names, vals):
            x[nm] = R(v, 3, True)
    s = send(probe, 3, path, "xlsx", out, "--explain")
    check(s["rows"] == 1, "spike train xlsx rows")
    ws = openpyxl.load_workbook(s["workbook"])["SpT params"]
    check_header_sheet(ws, "SpT", "SpT")
    check_sheet_row(ws, 5, "SpT", x, "SpT")
    for kind in ("csv", "txt"):
        check(send(probe, 3, path, kind, out)["rows"] == 1, f"SpT {kind}")
    rows = read_csv_rows(os.path.join(out, "OVn_Params_SpT.csv"), "SpT", "SpT CSV")
    check(len(rows) == 1, "SpT CSV rows")
    check_text_fields(rows[0], "SpT", x, "SpT CSV")
    txt = read_txt_rows(os.path.join(out, "OVn_Params_SpT.txt"), "SpT", "SpT TXT")
    check_text_fields(txt[0], "SpT", x, "SpT TXT")
    check_decimal_comma(probe, 3, path, out, "SpT", rows, txt)


# ---- multi-unit view of a plate spike list --------------------------------------------

def span32(a, b):
    return float(np.float32(np.float64(b) - np.float64(a)))


def separation_index(g, m, dmax, dmin):
    mid = float(dmax) + float(dmin)
    if not mid > 0 or m <= 0:
        return 0.0
    return float(np.float32(g / (m * 0.5 * mid) - 1))


def intraburst_range(t, a, e):
    d = [span32(t[j], t[j + 1]) for j in range(a, e)]
    return (max(d + [0.0]), min(d + [100000.0]))


def symbol_entropy(t, L=8):
    n = len(t)
    isi = np.array([span32(t[j], t[j + 1]) for j in range(n - 1)], dtype=np.float32)
    d = np.array([span32(isi[j], isi[j + 1]) for j in range(n - 2)], dtype=np.float32)
    if n - 1 - L < 4 or L > len(d):
        return 0.0
    words = [int("".join("1" if v > 0 else "0" for v in d[k:k + L]), 2)
             for k in range(0, min(n - 2, len(d)) - L + 1)]
    if len(words) <= 5:
        return 0.0
    p = np.bincount(words) / len(words)
    p = p[p > 0]
    return float(np.float32(-(p * np.log2(p)).sum() / L))


def mua_train_columns(t, positive_only=True):
    """The interval and burst columns of one electrode's whole train t
    (float32 times, ascending), computed here from the times alone."""
    x = {}
    isi = [span32(t[j], t[j + 1]) for j in range(len(t) - 1)]
    b = mua_ref.bursts(t)
    first = [a for a, _ in b]
    last = [e for _, e in b]
    nb = len(b)
    cycle = [span32(t[first[k]], t[first[k + 1]]) for k in range(nb - 1)]
    length = [span32(t[first[k]], t[last[k]]) for k in range(nb)]
    spikes = [last[k] - first[k] + 1 for k in range(nb)]
    rate = [float(np.float32(spikes[k] / length[k])) if length[k] > 0 else 0.0
            for k in range(nb)]
    si = [0.0] * nb
    if nb >= 2:
        for k in range(nb - 1):
            dmax, dmin = intraburst_range(t, first[k], last[k])
            if k > 0:
                gb, mb = span32(t[last[k - 1]], t[first[k]]), first[k] - last[k - 1]
            else:
                gb, mb = float(t[first[0]]), 1
            ga, ma = span32(t[last[k]], t[first[k + 1]]), first[k + 1] - last[k]
            si[k] = (separation_index(ga, ma, dmax, dmin) if gb > ga
                     else separation_index(gb, mb, dmax, dmin))
        k = nb - 1
        dmax, dmin = intraburst_range(t, first[k], last[k])
        si[k] = separation_index(span32(t[last[k - 1]], t[first[k]]), first[k] - last[k - 1],
                                 dmax, dmin)
    for names, vals in ((("ISIMean", "ISIMed", "ISISD"), entry(isi, False)),
                        (("BCPMean", "BCPMed", "BCPSD"), entry(cycle, False)),
                        (("BLMean", "BLMed", "BLSD"), entry(length, False)),
                        (("BSpNMean", "BSpNMed", "BSpNSD"), entry(spikes, False)),
                        (("BFrMean", "BFrMed", "BFrSD"), entry(rate, False)),
                        (("BrsMean", "BrsMed", "BrsSD"), entry(si, False))):
        for nm, v in zip(names, vals):
            x[nm] = R(v, 3, True, positive_only)
    x["BurstNum"] = R(nb, None)
    x["BRatio"] = R(sum(spikes) / len(t) if len(t) else 0.0, 4)
    x["SEntropy"] = R(symbol_entropy(t), 4, True, True)
    return x


def multi_unit(probe, data, out):
    path = os.path.join(data, "plate1_DIV3_spike_list.csv")
    opened = run([probe, "open", "--task", "3", path])
    duration = opened["recording_duration_s"]
    well = 26  # D3 on the 48-well plate: (row letter - 1) x 8 + column - 1
    # The spike list itself: spikes per electrode of well D3, the electrode
    # numbered (row - 1) x 4 + column - 1 inside the well.
    counts = {}
    for line in open(path, encoding="latin-1").read().splitlines()[1:]:
        f = line.split(",")
        if len(f) >= 4 and f[3].startswith("D3_"):
            try:
                float(f[2])
            except ValueError:
                continue
            r, c = int(f[3][3]), int(f[3][4])
            e = (r - 1) * 4 + c - 1
            counts[e] = counts.get(e, 0) + 1
    check(len(counts) == 15, f"plate electrodes with spikes {len(counts)}")
    # Each row's electrode, by the plate's own name table, is the electrode of
    # the list with that name.
    names = opened["electrode_names"][str(well)]
    for e in counts:
        r, c = e // 4 + 1, e % 4 + 1
        check(names.get(str(e)) == f"D3_{r}{c}", f"name of electrode {e}: {names.get(str(e))}")
    # Intervals, bursts ("Intraburst limit" rule of tests/ref/mua_ref.py),
    # their parameters and the symbol entropy of each electrode, from the
    # list's own times.
    wells_of, els_of, times_of = mua_ref.read_list(path)
    expected = []
    for e in sorted(counts):
        t32 = np.sort(times_of[(wells_of == well) & (els_of == e)].astype(np.float32),
                      kind="stable")
        check(len(t32) == counts[e], f"electrode {e}: {len(t32)} listed times")
        x = common("plate1_DIV3_spike_list.csv")
        x.update({"WellNo": R(well + 1, None), "ElecNo": R(e + 1, None),
                  "Select": R("Full", None), "Time0": R(0, 2), "Time1": R(duration, 2),
                  "SpNum": R(counts[e], None),
                  "SpFreq": R(counts[e] / duration, 3, True, True)})
        x.update(mua_train_columns(t32))
        expected.append(x)
    check(sum(x["BurstNum"][0] > 1 for x in expected) >= 3, "MUA electrodes with bursts")
    # send's --well counts from 1, as the WellNo column does.
    s = send(probe, 3, path, "xlsx", out, "--well", str(well + 1), "--explain")
    check(s["rows"] == len(counts), f"MUA xlsx rows {s['rows']}")
    wb = openpyxl.load_workbook(s["workbook"])
    check("SpT params" not in wb.sheetnames, "MUA rows on the spike-train sheet")
    ws = wb["MUA params"]
    check_header_sheet(ws, "MUA", "MUA")
    for k, x in enumerate(expected):
        check_sheet_row(ws, 5 + k, "MUA", x, "MUA")
    check(ws.cell(5 + len(expected), 1).value is None, "MUA extra sheet row")
    for kind in ("csv", "txt"):
        check(send(probe, 3, path, kind, out, "--well", str(well + 1))["rows"] == len(counts),
              f"MUA {kind}")
    csv_rows = read_csv_rows(os.path.join(out, "OVn_Params_MUA.csv"), "MUA", "MUA CSV")
    txt_rows = read_txt_rows(os.path.join(out, "OVn_Params_MUA.txt"), "MUA", "MUA TXT")
    for rows, what in ((csv_rows, "MUA CSV"), (txt_rows, "MUA TXT")):
        check(len(rows) == len(expected), f"{what} rows {len(rows)}")
        for r, x in zip(rows, expected):
            check_text_fields(r, "MUA", x, what)
    check_decimal_comma(probe, 3, path, out, "MUA", csv_rows, txt_rows, "--well", str(well + 1))


# ---- MEA: one electrode of a 24-well ovnb file -----------------------------------------

def mea(probe, out):
    import struct
    n, wells, els, dt = 50000, 24, 2, 2e-4
    names = ";".join(f"W{w}E{e}" for w in range(wells) for e in range(els)) + ";"
    head = (f"** Ovantrellium 23.9.01\r\nHeadSize=4096\r\nNumChannels={wells * els}\r\n"
            f"NumEls={els}\r\nNumWells={wells}\r\nNumSamples={n}\r\nADCDt=0.0002\r\n"
            f"ChNames={names}\r\n**\r\n").encode().ljust(4096, b"\0")
    # Electrode 1 of well 3: uniform noise of +-2 uV (S.D. 1.155 uV) and
    # one-sample spikes of -200 uV in bursts of five, 20 ms apart, every
    # 1.4 s or so, with a lone spike 0.6 - 0.7 s after each burst's start. The spike-shape test
    # finds each spike at its own sample; the noise can never pass it.
    rng = np.random.default_rng(11)
    trace = rng.uniform(-2.0, 2.0, n).astype(np.float32)
    at = []
    start = 2100
    while start + 3500 < n - 100:
        at += [start + 100 * k for k in range(5)]
        at.append(start + 3000 + int(rng.integers(0, 500)))
        start += 7000 + int(rng.integers(0, 400))
    trace[at] = -200.0
    with open(os.path.join(out, "plate24.ovnb"), "wb") as f:
        f.write(head)
        for w in range(wells):
            for e in range(els):
                data = trace if (w, e) == (3, 1) else np.full(n, w * 10 + e, np.float32)
                f.write(data.astype("<f4").tobytes())
    path = os.path.join(out, "plate24.ovnb")
    times = np.array([np.float32(u * dt) for u in at], dtype=np.float32)
    duration = n * dt
    # The electrode's name comes from the 24-well name table; the statistics
    # from the known spike times.
    x = common("plate24.ovnb")
    x.update({"Select": R("Full", None), "ElNum": R(1, None), "ElName": R("W3E1", None),
              "Time0": R(0, 2), "Time1": R(duration, 2), "SpNum": R(len(at), None),
              "SpFreq": R(len(at) / duration, 3, True)})
    x.update(mua_train_columns(times, positive_only=False))
    del x["BRatio"], x["SEntropy"]
    check(x["BurstNum"][0] >= 5, f"MEA bursts {x['BurstNum'][0]}")
    args = ("--well", "4", "--electrode", "1")  # the fourth well, counted from 1
    s = send(probe, 5, path, "xlsx", out, "--explain", *args)
    check(s["rows"] == 1, "MEA xlsx rows")
    ws = openpyxl.load_workbook(s["workbook"])["MEA event params"]
    check_header_sheet(ws, "MEA", "MEA")
    check_sheet_row(ws, 5, "MEA", x, "MEA")
    for kind in ("csv", "txt"):
        check(send(probe, 5, path, kind, out, *args)["rows"] == 1, f"MEA {kind}")
    csv_rows = read_csv_rows(os.path.join(out, "OVn_Params_MEA.csv"), "MEA", "MEA CSV")
    txt_rows = read_txt_rows(os.path.join(out, "OVn_Params_MEA.txt"), "MEA", "MEA TXT")
    check_text_fields(csv_rows[0], "MEA", x, "MEA CSV")
    check_text_fields(txt_rows[0], "MEA", x, "MEA TXT")
    check_decimal_comma(probe, 5, path, out, "MEA", csv_rows, txt_rows, *args)
    # A quiet electrode: its threshold stays unset, nothing is detected.
    quiet = common("plate24.ovnb")
    quiet.update({"ElNum": R(0, None), "ElName": R("W2E0", None), "SpNum": R(0, None),
                  "BurstNum": R(0, None), "ISIMean": R(0, 3, True)})
    check(send(probe, 5, path, "csv", out, "--well", "3", "--electrode", "0")["rows"] == 1,
          "MEA quiet CSV")
    check_text_fields(read_csv_rows(os.path.join(out, "OVn_Params_MEA.csv"), "MEA", "MEA CSV")[1],
                      "MEA", quiet, "MEA quiet CSV")


def main(probe, data, out):
    out = own_folder(out)
    for sub in ("mepsc", "spt", "mua", "mea"):
        os.makedirs(os.path.join(out, sub))
    mepsc(probe, data, os.path.join(out, "mepsc"))
    spike_train(probe, os.path.join(out, "spt"))
    multi_unit(probe, data, os.path.join(out, "mua"))
    mea(probe, os.path.join(out, "mea"))
    return finish(report(60, f"; CSV read with {CSV_READER}"), out)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
