#!/usr/bin/python3
"""Acceptance of the exports on real recordings, written by ovn-probe and
read back with Debian's numpy, pandas and openpyxl:
 - the spike-time files of a spike train and of the 48-well plate spike list, read by the reader
   written from the file layout (ovnd_read.py), holds every spike of the
   list (read with pandas) under its well and electrode, and the program's
   own reader (ovn-probe open) counts the same spikes per electrode;
 - the I-V and mEPSC trace exports read with np.loadtxt equal the stored
   samples (ovn-probe read --dump) to the written precision;
 - trace exports of generated DDF recordings whose currents reach +-99,999 pA
   (voltage-clamp steps, mEPSC and spike-train traces) read back with
   np.loadtxt as the header's number of columns, every value equal to the
   recording's to the written precision;
 - the I-V trace list on sheet 2 (openpyxl) and in the CSV file (pandas)
   equals the I-V results that `ovn-probe analyse` prints.
Arguments: ovn-probe, the recordings folder, an empty output folder.
Exit status 0 on success, 1 on a mismatch, 77 when a package is missing.
"""
import os
import shutil
import sys

try:
    import numpy as np
    import openpyxl
    import pandas
except ImportError:
    sys.exit(77)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ovnd_read import read_ovnd  # noqa: E402
from ref_common import probe_checks  # noqa: E402

# The folder gets this process's id: two runs at the same time keep apart.
probe, data, out = sys.argv[1], sys.argv[2], "%s-%d" % (sys.argv[3], os.getpid())
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)
failures, check, run = probe_checks(probe)


# ---- spike-time file of a 48-well plate --------------------------------------------
plate = os.path.join(data, "plate1_DIV3_spike_list.csv")
ovnd = os.path.join(out, "plate1.ovnd")
run("export", "ovnd", "--task", "3", plate, "--out", ovnd)
header, channels = read_ovnd(ovnd)
check(header["NumColRow"] == "4x4" and header.get("NumWells") == "48", f"layout {header}")
check(len(channels) == 48 * 16, f"{len(channels)} channels")
check(int(header["HeadSize"]) > 4096, "768 names need more than 4096 header bytes")

raw = pandas.read_csv(plate, header=0, usecols=[2, 3], names=["t", "el"], skip_blank_lines=False,
                      dtype={"el": str})
raw = raw[raw["el"].str.match(r"^[A-Z][0-9]+_[0-9][0-9]$", na=False)]
expected = {}
for t, el in zip(raw["t"].astype(float), raw["el"]):
    well, pq = el.split("_")
    # The list names an electrode by row p and column q; the file by column, then row.
    expected.setdefault(f"{well}_{pq[1]}{pq[0]}", []).append(np.float32(t))
check(sum(len(v) for v in expected.values()) == 100957, "the list holds 100,957 spikes")
got = {name: t for name, t, _ in channels if len(t)}
check(set(got) == set(expected), f"electrodes differ: {sorted(set(got) ^ set(expected))[:5]}")
for name, times in expected.items():
    check(name in got and np.array_equal(got[name], np.array(times, dtype=np.float32)),
          f"spike times of {name}")
check(all(not c.any() for _, _, c in channels), "detected spikes are class 0")

# The program's own reader counts the same spikes per well and electrode.
own = run("open", "--task", "3", ovnd)
src = run("open", "--task", "3", plate)
check(own.get("plate_wells") == 48, "the ovnd reader opens a 48-well plate")
check(own.get("counts_by_well_then_electrode") == src.get("counts_by_well_then_electrode"),
      "counts per electrode after the round trip")

# A single spike train (ASC list of times) becomes one channel "11".
asc = os.path.join(out, "train.asc")
times = np.round(np.arange(1, 400) * 0.0137 + 0.001 * (np.arange(1, 400) % 3), 6)
np.savetxt(asc, times, fmt="%.6f", header="spike times", comments="# ")
run("export", "ovnd", "--task", "3", asc, "--out", os.path.join(out, "train.ovnd"))
header, channels = read_ovnd(os.path.join(out, "train.ovnd"))
check(header["NumColRow"] == "8x8" and "NumWells" not in header, "one-well layout")
check(len(channels) == 1 and channels[0][0] == "11", "one channel named 11")
check(np.array_equal(channels[0][1], times.astype(np.float32)), "train spike times")

# ---- trace exports --------------------------------------------------------------------
dump = os.path.join(out, "dump")


def stored(name, ch):
    run("read", os.path.join(data, name), "--dump", dump)
    return np.fromfile(os.path.join(dump, f"{name}.ch{ch}.f32"), dtype="<f4").astype(float)


iv = "2020_03_02_0000.abf"
trc = os.path.join(out, "iv.TRC")
run("export", "traces", "--task", "1", os.path.join(data, iv), "--out", trc)
analysed = run("analyse", "--task", "1", os.path.join(data, iv))
ep = analysed["episodes"]
dt = analysed["sampling_interval_s"]
table = np.loadtxt(trc, skiprows=3)
pre = round(ep["pre_margin_s"] / dt)
rows = round((ep["max_step_duration_s"] + ep["post_margin_s"] + ep["pre_margin_s"]) / dt)
check(table.shape == (rows, 1 + 2 * ep["count"]), f"I-V table shape {table.shape}")
check(np.allclose(table[:, 0], np.arange(rows) * dt - ep["pre_margin_s"], atol=5e-6), "I-V times")
vm, im = stored(iv, analysed["roles"]["vm"][0]), stored(iv, analysed["roles"]["im"][0])
for s, start in enumerate(ep["start"]):
    window = slice(start - pre, start - pre + rows)
    check(np.abs(table[:, 1 + 2 * s] - vm[window]).max() <= 0.005 + 1e-6, f"Vm of sweep {s + 1}")
    check(np.abs(table[:, 2 + 2 * s] - im[window]).max() <= 0.005 + 1e-6, f"Im of sweep {s + 1}")

mini = "File_axon_1.abf"
trc = os.path.join(out, "mini.TRC")
run("export", "traces", "--task", "2", os.path.join(data, mini), "--out", trc)
table = np.loadtxt(trc, skiprows=3)
current = stored(mini, 0)
check(table.shape[0] == len(current), f"mEPSC rows {table.shape[0]} of {len(current)}")
check(np.abs(table[:, 1] - current).max() <= 0.005 + 1e-6, "mEPSC Im equals the stored samples")
check(np.allclose(table[:, 0], np.arange(len(current)) * 1e-4, atol=5e-6), "mEPSC times")

# ---- trace exports of values that fill their fields ----------------------------------


def write_ddf(path, rate, units, channels):
    """A DDF file: header lines, the data marker, then blocks of 20 bytes and
    1000 float32 samples, channel by channel."""
    head = "DTDF\r\nTITLE=synthetic\r\nWORKSHEET= wide values\r\n"
    head += f"SAMPLE RATE={rate}\r\nDATA CHANNELS={len(channels)}\r\n CHANNEL\r\n"
    head += "".join(f"{k}\t{u};\r\n" for k, u in enumerate(units)) + "END\r\n"
    block = 1000
    n = len(channels[0])
    with open(path, "wb") as f:
        f.write(head.encode("ascii") + bytes([0x41, 0x12]) + bytes(13))
        for at in range(0, n, block):
            for c in channels:
                part = np.zeros(block, dtype="<f4")
                chunk = c[at:at + block]
                part[:len(chunk)] = chunk
                f.write(bytes(18) + block.to_bytes(2, "little") + part.tobytes())


def read_table(path):
    """The table of an export: the column names of line 2 and the numbers."""
    with open(path, "rb") as f:
        lines = f.read().split(b"\r\n")
    names = lines[1].split()
    table = np.loadtxt(path, skiprows=3, ndmin=2)
    check(table.shape[1] == len(names), f"{path}: {table.shape[1]} fields, {len(names)} names")
    return names, table


# Voltage-clamp steps: leak pulse (marker 3 V) and test step (4 V) in every
# sweep; the capacitive transients of the test steps reach +-99,999 pA.
rate, period, leak_at, step_at, pulse = 20000, 4000, 400, 2200, 800
steps = 6
n = steps * period + 1000
im = np.zeros(n)
vm = np.full(n, -80.0)
stim = np.zeros(n)
for k in range(steps):
    base = k * period
    sign = 1 if k % 2 else -1
    for at, level, amp in ((leak_at, 3.0, 12345.67), (step_at, 4.0, 99999.0 - 7.3 * k)):
        t = np.arange(pulse) / rate
        im[base + at:base + at + pulse] += sign * amp * np.exp(-t / 2e-4) - 50.0 * k
        im[base + at + pulse:base + at + pulse + 40] -= sign * amp * np.exp(-t[:40] / 2e-4)
        vm[base + at:base + at + pulse] = -80.0 + (10.0 * k - 20 if level == 4.0 else -20.0)
        stim[base + at:base + at + pulse] = level
im += 0.37 * np.sin(np.arange(n) * 0.01)
vc_file = os.path.join(out, "wide_vc.ddf")
write_ddf(vc_file, rate, ["pA", "mV", "ST"], [im, vm, stim])
trc = os.path.join(out, "wide_vc.TRC")
run("export", "traces", "--task", "4", vc_file, "--out", trc)
names, table = read_table(trc)
im32, vm32 = im.astype(np.float32).astype(float), vm.astype(np.float32).astype(float)
check(table.shape[1] == 1 + 2 * steps, f"voltage-clamp columns {table.shape}")
check(np.abs(table[:, 1::2]).max() >= 99990, "the exported currents reach 99,990 pA")
for k in range(min(steps, (table.shape[1] - 1) // 2)):
    # The step's window as written: its rows against the recording's samples
    # from the step onset, at the alignment (within 3 samples) that fits best.
    onset = k * period + step_at
    errors = []
    for shift in range(-3, 4):
        rows = onset + shift + np.rint(table[:, 0] * rate).astype(int)
        ok = (rows >= 0) & (rows < n)
        errors.append(max(np.abs(table[ok, 1 + 2 * k] - im32[rows[ok]]).max(),
                          np.abs(table[ok, 2 + 2 * k] - vm32[rows[ok]]).max()))
    check(min(errors) <= 0.005 + 1e-6, f"current and voltage of step {k + 1}: {min(errors)}")

# mEPSC and spike-train traces of one current and one voltage channel.
n = 60000
wide = 99999.0 * np.sin(np.arange(n) * 2 * np.pi / 997.0) + 0.25
volts = -65.0 + 40.0 * np.sin(np.arange(n) * 0.003)
for task, name in (("2", "wide_mepsc"), ("3", "wide_spt")):
    rec_file = os.path.join(out, name + ".ddf")
    write_ddf(rec_file, 10000, ["pA", "mV"], [wide, volts])
    trc = os.path.join(out, name + ".TRC")
    run("export", "traces", "--task", task, rec_file, "--out", trc)
    names, table = read_table(trc)
    check(table.shape[0] == n, f"{name} rows {table.shape[0]}")
    by_name = {nm.decode(): table[:, i] for i, nm in enumerate(names)}
    check("Im" in by_name or task == "3", f"{name} has a current column {names}")
    if "Vm" in by_name and table.shape[0] == n:
        check(np.abs(by_name["Vm"] - volts.astype(np.float32)).max() <= 0.005 + 1e-6,
              f"{name} voltages")
    if "Im" in by_name and table.shape[0] == n:
        got = by_name["Im"]
        check(np.abs(got - wide.astype(np.float32)).max() <= 0.005 + 1e-6, f"{name} currents")
        check(np.abs(got).max() >= 99990, f"{name} currents reach 99,990 pA")

# ---- I-V trace list ----------------------------------------------------------------------
lists = os.path.join(out, "lists")
book = run("export", "list", "--task", "1", os.path.join(data, iv), "--to", "xlsx",
           "--out", lists).get("workbook", "")
run("export", "list", "--task", "1", os.path.join(data, iv), "--to", "csv", "--out", lists)
sweeps = analysed["sweeps"]
columns = {2: "IVIstep", 3: "IVVmMax", 4: "IVVmEnd", 5: "IVRmax", 6: "IVRend", 7: "IVVsag",
           8: "IVAdp", 9: "IVVsagRel", 10: "IVAdpRel", 11: "IVTauOn", 12: "IVTauOff",
           13: "IVSpCount", 14: "IVSpLatency"}
ws = openpyxl.load_workbook(book)["Trace list"] if book else None
check(ws is not None, "the workbook has a sheet 'Trace list'")
if ws is not None:
    check(ws.cell(1, 1).value == "File:" and ws.cell(1, 2).value == iv, "file line")
    check(ws.cell(2, 19).value == "SpkKinkPh", "19 columns")
    for s in range(ep["count"]):
        check(ws.cell(4 + s, 1).value == s + 1, f"step number {s + 1}")
        for col, key in columns.items():
            # The workbook keeps 16 significant digits: the float32 value survives.
            check(np.float32(ws.cell(4 + s, col).value) == np.float32(sweeps[key][s]),
                  f"sheet {key} of step {s + 1}")
csv = pandas.read_csv(os.path.join(lists, iv + "_TrList.csv"), skiprows=[1])
check(list(csv.columns[:3]) == ["Num", "Current", "Vmax"], f"CSV names {list(csv.columns[:3])}")
check(len(csv) == ep["count"], f"CSV rows {len(csv)}")
for name, key, dec in [("Current", "IVIstep", 3), ("Vmax", "IVVmMax", 2), ("Rmax", "IVRmax", 2)]:
    check(np.abs(csv[name].to_numpy(float) - np.array(sweeps[key])).max() <= 0.5 * 10 ** -dec + 1e-9,
          f"CSV {name}")

for f in failures:
    print("FAIL:", f)
if not failures:
    shutil.rmtree(out, ignore_errors=True)
sys.exit(1 if failures else 0)
