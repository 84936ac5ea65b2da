#!/usr/bin/python3
"""ovn-probe prints valid UTF-8 JSON whatever bytes a recording's name, its
channel names and its units hold: raw bytes 0x80-0xFF and control
characters come out decoded (UTF-8, else Latin-1) and escaped. The notes of
a cut file are printed under "notes" by read and open. Each file is
read and opened for every task; stdout must decode as strict UTF-8 and parse
with json.loads, and the "file" member must be the name read as Latin-1.
--task values outside 1..5 are refused with a message and exit status 2.
"cpus" never exceeds the CPUs the probe was started on. send and export
answer a refused recording in JSON too, and take a --well below 1, a
negative --electrode, and a --count that is not a number from 1 up, as a usage error; a file without read permission is refused as
one that cannot be read.

Arguments: the ovn-probe executable, an empty output folder.
Exit status 0 on success, 1 on a failure. Run with Debian's /usr/bin/python3.
"""
import json
import os
import shutil
import subprocess
import sys

# The folder gets this process's id: two runs at the same time keep apart.
probe, out = sys.argv[1], os.fsencode("%s-%d" % (sys.argv[2], os.getpid()))
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)
failures = []

HIGH = bytes(range(0x80, 0x100))
CONTROL = bytes(range(0x01, 0x20)) + b"\x7f"
NASTY = [HIGH, CONTROL + b'"\\', b"\xc3\x28\xe2\x82\xed\xa0\x80\xf4\x90\x80\x80", "µV–é".encode()]


def gap_free_atf(names, units, rows=400):
    lines = [b"ATF\t1.0", b"7\t%d" % (1 + len(names)), b'"AcquisitionMode=Gap Free"',
             b'"SignalsExported=' + b",".join(names) + b'"']
    lines.append(b'"Time (s)"' + b"".join(b'\t"' + n + b" (" + u + b')"'
                                         for n, u in zip(names, units)))
    for r in range(rows):
        lines.append(b"%.6g" % (r * 1e-4) + b"".join(b"\t%.6g" % (10.0 * k + (r % 50))
                                                     for k in range(len(names))))
    return b"\r\n".join(lines) + b"\r\n"


def probe_json(args, what, timeout=120, preexec_fn=None):
    """The probe run with `args`: its run and the JSON it printed; None, and
    a failure naming `what`, when its output is not UTF-8 JSON."""
    r = subprocess.run([probe] + args, capture_output=True, timeout=timeout, preexec_fn=preexec_fn)
    try:
        return r, json.loads(r.stdout.decode("utf-8", errors="strict"))
    except (UnicodeDecodeError, json.JSONDecodeError) as e:
        failures.append("%s: not valid UTF-8 JSON (%s), stdout %r, stderr %r" % (
            what, e, r.stdout[:200], r.stderr[:200]))
        return r, None


def text_table(names, rows=400):
    lines = [b"\t".join([b"t"] + names)]
    for r in range(rows):
        lines.append(b"\t".join([b"%.6g" % (r * 1e-3)] +
                                [b"%.6g" % (-70 + k + (r % 9)) for k in range(len(names))]))
    return b"\r\n".join(lines) + b"\r\n"


# File names of raw bytes (no '/'), with the contents naming channels and units of raw bytes.
files = []
for i, raw in enumerate(NASTY):
    name = bytes(b for b in raw if b not in b"/\x00")
    files.append((b"n%d-" % i + name + b".atf",
                  gap_free_atf([b"Im" + raw, raw + b"Vm"], [b"pA" + raw, raw])))
    files.append((b"t%d-" % i + name + b".txt", text_table([raw, b"Im" + raw])))

for fname, content in files:
    path = os.path.join(out, fname)
    with open(path, "wb") as f:
        f.write(content)
    for args in [["read", path]] + [["open", "--task", str(t), path] for t in range(1, 6)]:
        what = "%r %s" % (fname, " ".join(a if isinstance(a, str) else "FILE" for a in args))
        _, doc = probe_json(args, what)
        if doc is None:
            continue
        try:
            fname.decode("utf-8")
            expected = fname.decode("utf-8")
        except UnicodeDecodeError:
            expected = fname.decode("latin-1")
        if doc.get("file") != expected:
            failures.append("%s: file %r, expected %r" % (what, doc.get("file"), expected))

# The open's notes: a file cut inside its last row prints the line the
# evaluation shows under "notes", for read and open alike; a whole file, also
# one whose whole last row has no line end, an empty list.
whole = gap_free_atf([b"Im", b"Vm"], [b"pA", b"mV"], rows=400)
cut = whole[:whole.rindex(b"\t")]  # inside the last row, after its first value
for fname, content, expected in (
        (b"whole.atf", whole, []),
        (b"cut.atf", cut, ["The file ends inside its last row, which has no line end and stops "
                           "short (it holds 2 of 3 fields): the row is left out and 399 rows are "
                           "kept."]),
        (b"noeol.atf", whole.rstrip(b"\r\n"), [])):
    path = os.path.join(out, fname)
    with open(path, "wb") as f:
        f.write(content)
    for args in (["read", path], ["open", "--task", "2", path]):
        _, doc = probe_json(args, "%s %s" % (fname, args[0]))
        if doc is not None and doc.get("notes") != expected:
            failures.append("%s %s: notes %r, expected %r" % (fname, args[0], doc.get("notes"),
                                                              expected))

# "cpus" is the number of CPUs the probe may use: its affinity mask (a
# control group's quota may lower it further), here narrowed to one CPU and
# to two before the probe starts, as taskset does.
some = os.path.join(out, files[0][0])
allowed = sorted(os.sched_getaffinity(0))
for subset in ([allowed[0]], allowed[:2], allowed):
    r = subprocess.run([probe, "read", some], capture_output=True, timeout=120,
                       preexec_fn=lambda s=subset: os.sched_setaffinity(0, s))
    cpus = json.loads(r.stdout.decode("utf-8")).get("cpus")
    if not isinstance(cpus, int) or not 1 <= cpus <= len(subset):
        failures.append("read on CPUs %s: cpus %r, expected 1..%d" % (subset, cpus, len(subset)))

# --task outside 1..5: a message on stderr, exit status 2, nothing on stdout.
for args in (["read", some, "--task", "0"], ["read", some, "--task", "6"],
             ["read", some, "--task", "abc"], ["open", "--task", "-1", some],
             ["open", "--task", "99999999999", some], ["analyse", "--task", "1x", some]):
    r = subprocess.run([probe] + args, capture_output=True, timeout=60)
    shown = " ".join(a if isinstance(a, str) else "FILE" for a in args)
    if r.returncode != 2 or r.stdout or b"--task takes a task number from 1 to 5" not in r.stderr:
        failures.append("%s: exit %d, stderr %r" % (shown, r.returncode, r.stderr[:200]))

# A refused recording: send and export print their answer all the same
# (no row, nothing written, the open's message and why), exit status 1.
refused = os.path.join(out, b"refused.abf")
with open(refused, "wb") as f:
    f.write(b"not a recording\r\n" * 100)
for args, key, value in (
        (["send", "--task", "1", refused, "--to", "csv", "--dir", os.path.join(out, b"sent")],
         "rows", 0),
        (["export", "traces", "--task", "1", refused, "--out", os.path.join(out, b"t.csv")],
         "written", False)):
    r, doc = probe_json(args, "%s of a refused recording" % args[0])
    if doc is None:
        continue
    messages = doc.get("messages") or [""]
    if (r.returncode != 1 or doc.get(key) != value or doc.get("file") != "refused.abf" or
            not messages[0].startswith("Error opening refused.abf") or not doc.get("detail")):
        failures.append("%s of a refused recording: exit %d, %r" % (args[0], r.returncode, doc))

# --well of send counts from 1 and --electrode from 0: a well below 1 and
# an electrode below 0 are usage errors (exit status 2, nothing on stdout).
for option, value in (("--well", "0"), ("--well", "-1"), ("--electrode", "-1")):
    args = ["send", "--task", "5", some, "--to", "csv", option, value]
    r = subprocess.run([probe] + args, capture_output=True, timeout=60)
    if r.returncode != 2 or r.stdout:
        failures.append("send %s %s: exit %d, stdout %r" % (option, value, r.returncode,
                                                            r.stdout[:200]))

# --count of send takes 1 or more; a count that is no 32-bit number is a
# usage error too (exit status 2, nothing on stdout), never a count wrapped
# to another.
for value in ("0", "-1", "99999999999", "4294967297", "3x"):
    args = ["send", "--task", "5", some, "--to", "csv", "--count", value]
    r = subprocess.run([probe] + args, capture_output=True, timeout=60)
    if r.returncode != 2 or r.stdout or b"usage: ovn-probe send" not in r.stderr:
        failures.append("send --count %s: exit %d, stdout %r" % (value, r.returncode,
                                                                 r.stdout[:200]))

# A file without read permission is there and has bytes, but none can be
# read: refused with that reason (as user nobody when this runs as root,
# whom no file mode stops).
locked = os.path.join(out, b"locked.atf")
with open(locked, "wb") as f:
    f.write(gap_free_atf([b"Im", b"Vm"], [b"pA", b"mV"]))
os.chmod(locked, 0)
as_user = (lambda: (os.setgid(65534), os.setuid(65534))) if os.geteuid() == 0 else None
for args in (["read", locked], ["open", "--task", "2", locked]):
    r, doc = probe_json(args, "%s of an unreadable file" % args[0], 60, as_user)
    if doc is None:
        continue
    if doc.get("loaded") or doc.get("detail") != "cannot be read (Permission denied)":
        failures.append("%s of an unreadable file: loaded %r, detail %r" % (
            args[0], doc.get("loaded"), doc.get("detail")))
os.chmod(locked, 0o644)

for f in failures:
    print(f)
print("probe_json: %d files x 6 runs, %d failures" % (len(files), len(failures)))
if not failures:
    shutil.rmtree(out, ignore_errors=True)
sys.exit(1 if failures else 0)
