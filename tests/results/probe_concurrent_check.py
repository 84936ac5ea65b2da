#!/usr/bin/python3
"""Two Sends at the same moment, a recording whose name is not UTF-8, and a
full disk, through ovn-probe as the program writes them.

1. Two ovn-probe send processes start together, 20 rounds per output (xlsx,
   csv, txt), into one folder: every process reports its row, there are 40
   workbooks with one row each (openpyxl reads every one back where it is
   installed) and 40 rows under one header in each table; no temporary
   file is left.
2. A recording named with a Latin-1 byte (0xFF) is sent to a workbook:
   openpyxl reads it back and the name is the Latin-1 reading.
3. With a file-size limit standing in for a full disk (SIGXFSZ ignored),
   the workbook save and the table append fail: the probe reports no row,
   says why, and leaves no workbook, no temporary file and the table as it
   was.

Arguments: the ovn-probe executable, the I-V recording, an output folder
(emptied). Exit status 0 on success, 1 on a failure. Run with Debian's
/usr/bin/python3.
"""
import json
import os
import resource
import signal
import subprocess
import sys

from probe_checks import check, failures, finish, own_folder, report

try:
    import openpyxl
except ImportError:
    openpyxl = None

ROUNDS = 20


def send(probe, recording, to, folder, limit=None):
    def limited():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, resource.RLIM_INFINITY))

    return subprocess.Popen([probe, "send", "--task", "1", recording, "--to", to, "--dir", folder],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            preexec_fn=limited if limit else None)


def result(p):
    out, err = p.communicate()
    try:
        return p.returncode, json.loads(out), err
    except ValueError:
        return p.returncode, {}, err + out


def data_rows(path, name):
    ws = openpyxl.load_workbook(path).worksheets[0]
    return sum(1 for row in ws.iter_rows(values_only=True) if row and row[0] == name)


def hidden(folder):
    return [f for f in os.listdir(folder) if f.startswith(".")]


def concurrent(probe, recording, out):
    name = os.path.basename(recording)
    for to in ("xlsx", "csv", "txt"):
        folder = os.path.join(out, to)
        os.makedirs(folder)
        books = set()
        for r in range(ROUNDS):
            procs = [send(probe, recording, to, folder) for _ in range(2)]
            for p in procs:
                code, j, err = result(p)
                check(code == 0 and j.get("rows") == 1 and j.get("messages") == [],
                      f"{to} round {r}: exit {code} {j} {err!r}")
                if to == "xlsx" and j.get("workbook"):
                    books.add(j["workbook"])
        check(hidden(folder) == [], f"{to}: temporary files left: {hidden(folder)}")
        if to == "xlsx":
            files = sorted(f for f in os.listdir(folder) if f.endswith(".xlsx"))
            check(len(files) == 2 * ROUNDS, f"xlsx: {len(files)} workbooks of {2 * ROUNDS}")
            check(len(books) == 2 * ROUNDS, f"xlsx: {len(books)} workbook names reported")
            if openpyxl:
                for f in files:
                    n = data_rows(os.path.join(folder, f), name)
                    check(n == 1, f"xlsx: {f} holds {n} rows")
        else:
            with open(os.path.join(folder, "OVn_Params_IV." + to), "rb") as fh:
                lines = fh.read().split(b"\r\n")
            rows = [ln for ln in lines if ln.startswith(name.encode())]
            check(len(rows) == 2 * ROUNDS, f"{to}: {len(rows)} rows of {2 * ROUNDS}")
            check(len(set(rows)) == 1, f"{to}: rows differ or were mixed")
            headers = [ln for ln in lines if ln.startswith(b"** Created by")]
            check(len(headers) == 1 and lines[0] == headers[0], f"{to}: {len(headers)} headers")


def latin1_name(probe, recording, out):
    folder = os.path.join(out, "latin1")
    os.makedirs(folder)
    named = os.path.join(os.fsencode(folder), b"rec\xff.abf")
    os.symlink(os.fsencode(recording), named)
    code, j, err = result(send(probe, named, "xlsx", folder))
    check(code == 0 and j.get("rows") == 1, f"latin1: exit {code} {j} {err!r}")
    if openpyxl and j.get("workbook"):
        try:
            n = data_rows(j["workbook"], "rec\u00ff.abf")
            check(n == 1, f"latin1: {n} rows named rec\u00ff.abf")
        except Exception as e:  # the refusal of a malformed workbook
            check(False, f"latin1: openpyxl refuses the workbook: {e}")


def full_disk(probe, recording, out):
    folder = os.path.join(out, "full")
    os.makedirs(folder)
    code, j, err = result(send(probe, recording, "xlsx", folder, limit=3000))
    msgs = j.get("messages", [])
    check(code == 1 and j.get("rows") == 0, f"full xlsx: exit {code} {j} {err!r}")
    check(len(msgs) == 1 and msgs[0].startswith("The result workbook could not be saved: cannot write ")
          and msgs[0].endswith("(File too large)"), f"full xlsx: messages {msgs}")
    check(os.listdir(folder) == [], f"full xlsx: left {os.listdir(folder)}")

    code, j, err = result(send(probe, recording, "csv", folder))
    check(code == 0, f"full csv: first row not written {j} {err!r}")
    table = os.path.join(folder, "OVn_Params_IV.csv")
    with open(table, "rb") as fh:
        before = fh.read()
    code, j, err = result(send(probe, recording, "csv", folder, limit=len(before) + 10))
    check(code == 1 and j.get("rows") == 0, f"full csv: exit {code} {j} {err!r}")
    check(j.get("messages") == ["Cannot write " + os.path.abspath(table) + ": File too large"],
          f"full csv: messages {j.get('messages')}")
    with open(table, "rb") as fh:
        check(fh.read() == before, "full csv: the table changed")
    check(os.listdir(folder) == ["OVn_Params_IV.csv"], f"full csv: left {os.listdir(folder)}")


def main(probe, recording, out):
    out = own_folder(out)
    concurrent(probe, recording, out)
    latin1_name(probe, recording, out)
    full_disk(probe, recording, out)
    note = "" if openpyxl else " (openpyxl missing: the workbooks were counted, not read back)"
    return finish(report(len(failures), note), out)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
