#!/usr/bin/python3
"""Text files whose last row has no line end, read by ovn-probe and by numpy:
 - real episodic ATF files (one and two signals) without their final line
   end load every sample of every sweep, equal to np.loadtxt of the same
   file, and no note is given about them;
 - the same ATF cut inside its last number so that the number stops short
   ("-141.") keeps every row before it, equal to np.loadtxt of those rows, and
   its note names the cut;
 - a text table made from the ATF's first sweep (time and current) behaves
   alike, and so does a spike-time table of exactly 11 rows.
Arguments: ovn-probe, the recordings folder, an empty output folder.
Exit status 0 on success, 1 on a mismatch, 77 when numpy is missing.
"""
import os
import shutil
import sys

try:
    import numpy as np
except ImportError:
    sys.exit(77)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ref_common import probe_checks  # noqa: E402

probe, data, out = sys.argv[1], sys.argv[2], sys.argv[3]
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)
failures, check, probe_json = probe_checks(probe)


def write(name, text):
    path = os.path.join(out, name)
    with open(path, "wb") as f:
        f.write(text)
    return path


def read_dump(path, task, channel):
    dump = os.path.join(out, "dump")
    j = probe_json("read", path, "--task", str(task), "--dump", dump)
    name = os.path.basename(path)
    samples = np.fromfile(os.path.join(dump, f"{name}.ch{channel}.f32"), dtype="<f4")
    return j, samples


def loadtxt(text, skip):
    import io
    return np.loadtxt(io.StringIO(text.decode()), delimiter="\t", skiprows=skip, ndmin=2)


# A second real episodic ATF of two signals (columns sweep by sweep, signal
# by signal): its first signal, without the final line end, equals numpy.
two = open(os.path.join(data, "18702001-step.atf"), "rb").read().rstrip(b"\r\n")
two_title = next(i for i, line in enumerate(two.split(b"\n")) if line.startswith(b'"Time'))
j, got = read_dump(write("two_noeol.atf", two), 1, 0)
want = loadtxt(two, two_title + 1)[:, 1::2].T.ravel().astype(np.float32)
check(got.size == want.size and np.array_equal(got, want),
      f"two-signal ATF without final line end: {got.size} samples, numpy {want.size}")
check(j.get("notes") == [], f"two-signal notes: {j.get('notes')}")

source = open(os.path.join(data, "model_vc_step.atf"), "rb").read()
check(source.endswith(b"\n"), "model_vc_step.atf ends with a line end")
lines = source.split(b"\n")
title = next(i for i, line in enumerate(lines) if line.startswith(b'"Time'))
unended = source.rstrip(b"\r\n")
last_start = unended.rfind(b"\n") + 1
last_row = unended[last_start:]
# Cut inside the last number after its point: "-141.602" becomes "-141.".
cut = unended[: unended.rfind(b".") + 1]

ref_all = loadtxt(unended, title + 1)
ref_before = loadtxt(unended[:last_start], title + 1)
rows, sweeps = ref_all.shape[0], ref_all.shape[1] - 1

# The episodic ATF, whole and cut inside its last number (then the rows
# before): sweep k's sample j at (k - 1) x rows + j.
for name, text, ref, what, note in (
        ("whole_noeol.atf", unended, ref_all, "ATF without final line end",
         None),
        ("cut.atf", cut, ref_before, "cut ATF",
         lambda n: "stops short" in n and f"{rows - 1} rows are kept" in n)):
    j, got = read_dump(write(name, text), 1, 0)
    want = ref[:, 1:].T.ravel().astype(np.float32)
    check(got.size == want.size, f"{what}: {got.size} samples, numpy {want.size}")
    check(got.size == want.size and np.array_equal(got, want), f"{what}: samples differ from numpy")
    if note is None:
        check(j.get("notes") == [], f"{what} notes: {j.get('notes')}")
    else:
        check(any(note(n) for n in j.get("notes", [])), f"{what} note: {j.get('notes')}")

# A text table of the first sweep: the time and the current as the ATF
# prints them.
body = b"\n".join(b"\t".join(line.rstrip(b"\r").split(b"\t")[:2])
                  for line in lines[title + 1:] if line.strip())
table = b"Time [s]\tI [pA]\n" + body
j, got = read_dump(write("sweep1.txt", table), 2, 0)
want = loadtxt(table, 1)[:, 1].astype(np.float32)
check(got.size == want.size and np.array_equal(got, want),
      f"text table without final line end: {got.size} samples, numpy {want.size}")
check(j.get("notes") == [], f"table notes: {j.get('notes')}")
table_cut = table[: table.rfind(b".") + 1]
j, got = read_dump(write("sweep1_cut.txt", table_cut), 2, 0)
want = loadtxt(table[: table.rfind(b"\n") + 1], 1)[:, 1].astype(np.float32)
check(got.size == want.size and np.array_equal(got, want),
      f"cut text table: {got.size} samples, numpy {want.size} of the rows before")

# A spike-time table of exactly 11 rows without its final line end opens with
# 11 spikes in the spike-train task.
times = b"\n".join(line.split(b"\t")[0] for line in body.split(b"\n")[1:12])
spikes = b"Time [s]\n" + times
j = probe_json("open", "--task", "3", write("spikes11.txt", spikes))
check(j.get("loaded") is True, f"11-row spike-time table: {j.get('message')} {j.get('detail')}")
check(j.get("notes") == [], f"spike notes: {j.get('notes')}")
want = np.loadtxt(times.decode().split("\n"))
check(j.get("spike_count") == want.size == 11, f"spike count {j.get('spike_count')}, numpy {want.size}")
check(np.float32(j.get("last_time_s", -1)) == np.float32(want[-1]), f"last spike {j.get('last_time_s')}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"ok: {rows} rows x {sweeps} sweeps without final line end, cut row, text tables, 11 spikes")
