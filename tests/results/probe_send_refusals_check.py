#!/usr/bin/python3
"""What ovn-probe send answers when it cannot send, and how it counts wells.

- --well counts from 1, as the window and the WellNo column do: --well 27
  sends the rows of the 27th well (WellNo 27); --well 0 is a usage error.
- A well beyond the plate, or one of which the file holds no spike time, is
  refused with a message and exit status 1; nothing is written.
- Every failure prints the JSON object with its messages (exit status 1): a
  multi-channel spike list with --well 3 --electrode 2 --ignore 1:2, an ASC
  train with --roi -1:5:1, a --dir that cannot be entered, an electrode
  whose trace is refused and one the file does not have; stderr gives each
  line of a message on a line of its own.
- A workbook that cannot start in a read-only folder names the folder and
  why (as user nobody when this runs as root, whom no file mode stops).

Arguments: the ovn-probe executable, the recordings folder, an empty output
folder. Exit status 0 on success, 1 on a failure. Run with Debian's
/usr/bin/python3.
"""
import json
import math
import os
import random
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from probe_checks import check, csv_table, finish, own_folder, report  # noqa: E402

probe, data = sys.argv[1], sys.argv[2]
out = own_folder(sys.argv[3])
plate = os.path.join(data, "plate1_DIV3_spike_list.csv")


def send(path, *args, task=3, to="csv", dir=None, as_user=None):
    """The probe's send: (exit status, JSON answer or None, stderr)."""
    # The bytes as written: a text-mode read would turn a CR into a line end.
    r = subprocess.run([probe, "send", "--task", str(task), path, "--to", to,
                        "--dir", dir or os.path.join(out, "sent")] + list(args),
                       capture_output=True, timeout=300, preexec_fn=as_user)
    try:
        answer = json.loads(r.stdout.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError):
        answer = None
    return r.returncode, answer, r.stderr.decode("utf-8", errors="replace")


def refused(what, got, message):
    """A send that wrote no row: exit status 1, the JSON object with 0 rows
    and `message`, the message's lines on stderr."""
    status, answer, err = got
    check(status == 1, f"{what}: exit status {status}")
    check(answer is not None, f"{what}: no JSON on stdout (stderr {err!r})")
    if answer is None:
        return
    check(answer.get("rows") == 0 and answer.get("messages") == [message],
          f"{what}: {answer}, expected the message {message!r}")
    check(all(k in answer for k in ("file", "task", "to", "dir", "workbook")),
          f"{what}: keys {sorted(answer)}")
    # Each line of the message on a line of its own (a CR would run the
    # name and the reason together where the terminal does not return).
    lines = err.split("\n")
    check("\r" not in err, f"{what}: stderr holds a CR: {err!r}")
    for line in message.split("\r"):
        check(line in lines or f"ovn-probe: {line}" in lines,
              f"{what}: stderr {err!r} lacks the line {line!r}")


def rows_of(path):
    raw = open(path, "rb").read()
    cols, rows = csv_table(path, raw)
    return [dict(zip(cols, r)) for r in rows]


# ---- --well counts from 1 ------------------------------------------------------------
well_dir = os.path.join(out, "wells")
status, answer, err = send(plate, "--well", "27", dir=well_dir)
check(status == 0 and answer and answer["rows"] > 0, f"--well 27: {status} {answer} {err}")
table = os.path.join(well_dir, "OVn_Params_MUA.csv")
if os.path.exists(table):
    wells = {r["WellNo"] for r in rows_of(table)}
    check(wells == {"27"}, f"--well 27 sent the rows of WellNo {sorted(wells)}")
else:
    check(False, "--well 27 wrote no table")
before = open(table, "rb").read() if os.path.exists(table) else b""
status, answer, err = send(plate, "--well", "0", dir=well_dir)
check(status == 2 and not answer, f"--well 0: exit {status}, {answer}")

# A well beyond the plate, or without a spike time in the file: refused,
# nothing written.
refused("--well 49", send(plate, "--well", "49", dir=well_dir),
        "the plate has 48 wells; there is no well 49")
refused("--well 48", send(plate, "--well", "48", dir=well_dir),
        "the file holds no spike time of well 48: it has no row to send")
refused("--well 27 --electrode 16", send(plate, "--well", "27", "--electrode", "16", dir=well_dir),
        "well 27 has 16 electrodes (0 to 15); there is no electrode 16")
after = open(table, "rb").read() if os.path.exists(table) else b""
check(after == before, "a refused well changed the table")

# ---- every failure prints its JSON ---------------------------------------------------
# A spike list of three units in columns: one "well" of three electrodes.
random.seed(1)
trains = [sorted(random.uniform(0, 60) for _ in range(n)) for n in (300, 200, 100)]
units = os.path.join(out, "units.csv")
with open(units, "w", newline="") as f:
    f.write("unit_1,unit_2,unit_3\r\n")
    for i in range(300):
        f.write(",".join("%.5f" % t[i] if i < len(t) else "" for t in trains) + "\r\n")
refused("multi-channel list --well 3 --electrode 2 --ignore 1:2",
        send(units, "--well", "3", "--electrode", "2", "--ignore", "1:2"),
        "the plate has 1 well; there is no well 3")
status, answer, err = send(units, "--well", "1", "--electrode", "2", "--ignore", "1:2")
check(status == 0 and answer and answer["rows"] == 1, f"units --well 1: {status} {answer} {err}")

asc = os.path.join(out, "train.asc")
with open(asc, "w") as f:
    f.write("0.1\r\n0.5\r\n1.2\r\n2.0\r\n3.5\r\n4.0\r\n")
refused("ASC --roi -1:5:1", send(asc, "--roi", "-1:5:1"),
        "the range -1:5 s begins outside the recording (0 to 4.008 s)")

blocked = os.path.join(out, "a-file")
open(blocked, "w").close()
refused("--dir under a file", send(asc, dir=os.path.join(blocked, "sub")),
        "cannot enter " + os.path.join(blocked, "sub") + ": Not a directory")

# An MEA file of one well of four electrodes "11" .. "41"; "21" holds a
# sample that is not a number.
n = 2000
head = ("** Ovantrellium 23.9.01\r\nHeadSize=4096\r\nNumChannels=4\r\nNumEls=4\r\nNumWells=1\r\n"
        "NumSamples=%d\r\nADCDt=0.0001\r\nChNames=11;21;31;41;\r\n**\r\n" % n).encode()
ovnb = os.path.join(out, "plate.ovnb")
with open(ovnb, "wb") as f:
    f.write(head.ljust(4096, b"\0"))
    for e in range(4):
        trace = [math.sin(0.1 * i) for i in range(n)]
        if e == 1:
            trace[77] = float("nan")
        f.write(struct.pack("<%df" % n, *trace))
refused("MEA --electrode 1", send(ovnb, "--electrode", "1", task=5),
        "Error opening plate.ovnb\r1 of the 2000 samples of electrode 21 is not a number (NaN "
        "or infinite), the first at sample 78")
refused("MEA --electrode 9", send(ovnb, "--electrode", "9", task=5),
        "a well of the file has 4 electrodes (0 to 3); there is no electrode 9")
refused("MEA --well 2", send(ovnb, "--well", "2", task=5), "the file has 1 well; there is no well 2")

# ---- a workbook that cannot start names why ------------------------------------------
locked = os.path.join(out, "locked")
os.makedirs(locked)
os.chmod(out, 0o755)
os.chmod(locked, 0o555)
os.chmod(asc, 0o644)
as_nobody = (lambda: (os.setgid(65534), os.setuid(65534))) if os.geteuid() == 0 else None
status, answer, err = send(asc, to="xlsx", dir=locked, as_user=as_nobody)
check(status == 1 and answer is not None and answer["rows"] == 0 and
      answer["messages"] == ["Problem starting Excel: cannot write into %s: Permission denied"
                             % locked],
      f"workbook in a read-only folder: {status} {answer} {err}")
os.chmod(locked, 0o755)

sys.exit(finish(report(20), out))
