#!/usr/bin/python3
"""Sends one I-V recording three times to a workbook, a CSV and a TXT table
with ovn-probe and reads the results back with openpyxl, pandas (or the csv
module where pandas is missing) and plain text: the values must equal the
I-V results that `ovn-probe analyse --task 1` prints, to the written
precision.

Arguments: the ovn-probe executable, the recording, an empty output folder.
Exit status 0 on success, 1 on a mismatch, 77 when openpyxl is missing.
Run with Debian's /usr/bin/python3.
"""
import math
import os
import sys

from probe_checks import CSV_READER, check, csv_table, finish, own_folder, report, run

try:
    import openpyxl
except ImportError:
    sys.exit(77)

# Excel decimals, text decimals and P of value columns 5..45.
FORMATS = ([(2, 2, 6)] * 2 + [(2, 2, 7)] * 4 + [(2, 2, 6)] * 2 + [(2, 2, 7)] * 2 +
           [(2, 2, 6)] * 4 + [(1, 1, 6)] * 3 + [(0, 0, 6)] + [(2, 2, 6)] * 6 +
           [(2, 1, 6)] * 2 + [(3, 3, 6)] * 2 + [(2, 2, 6)] * 4 + [(2, 1, 6)] +
           [(2, 2, 6)] * 2 + [(3, 2, 6)] * 2 + [(3, 3, 6)] * 4)
HEADER_COLOURS = {6: "008000", 9: "008080", 13: "808080", 16: "800000", 18: "808000",
                  19: "0000FF", 23: "800080", 27: "808080", 35: "FA8072", 39: "A0522D"}
def tolerance(v, d, p):
    """Half a unit of the last written digit (decimals, or P significant digits)."""
    if v == 0:
        return 1e-12
    digits = math.floor(math.log10(abs(v))) + 1
    return 0.5 * 10 ** max(-d, digits - p) * (1 + 1e-9)


def main(probe, recording, out):
    out = own_folder(out)
    summary = run([probe, "analyse", "--task", "1", recording])["summary"]
    names = list(summary.keys())[:41]
    values = [summary[n] for n in names]

    sent = run([probe, "send", "--task", "1", recording, "--to", "xlsx", "--dir", out,
                "--count", "3", "--explain"])
    check(sent["rows"] == 3 and not sent["messages"], f"xlsx send: {sent}")
    for _ in range(3):
        for kind in ("csv", "txt"):
            s = run([probe, "send", "--task", "1", recording, "--to", kind, "--dir", out])
            check(s["rows"] == 1 and not s["messages"], f"{kind} send: {s}")
    name = os.path.basename(recording)

    # ---- workbook --------------------------------------------------------------
    wb = openpyxl.load_workbook(sent["workbook"])
    ws = wb["IV params"]
    check(ws.cell(1, 1).value == "** Created by:", "A1")
    check(ws.cell(1, 2).value == "** Ovantrellium 23.9.01", "B1")
    check(ws.cell(3, 5).value == "Irest" and ws.cell(4, 5).value == "[pA]", "E3/E4")
    check(ws.cell(3, 45).value == "ISIAcc1", "AS3")
    for c in range(1, 46):
        check(ws.cell(3, c).comment is not None and ws.cell(3, c).comment.text,
              f"comment of column {c}")
    for c, rgb in HEADER_COLOURS.items():
        cell = ws.cell(3, c)
        check(cell.fill.fill_type == "solid" and str(cell.fill.fgColor.rgb)[-6:] == rgb,
              f"header colour of column {c}: {cell.fill.fgColor.rgb}")
        check(str(cell.font.color.rgb)[-6:] == "FFFFFF", f"header font of column {c}")
    for r in (5, 6, 7):
        check(ws.cell(r, 1).value == name, f"file name in row {r}")
        check(ws.cell(r, 2).value == " ", f"empty brain area in row {r}")
        for k, (v, (xd, _, p)) in enumerate(zip(values, FORMATS)):
            cell = ws.cell(r, 5 + k).value
            if names[k] == "CSpCount":
                want = None if v == -1 else v
                check(cell == want, f"row {r} CSpCount {cell} != {want}")
            elif v == 0 and names[k] != "CSpLimit":
                check(cell is None, f"row {r} {names[k]}: {cell} for 0")
            else:
                check(cell is not None and abs(cell - v) <= 0.5 * 10 ** -xd * (1 + 1e-9),
                      f"row {r} {names[k]}: {cell} vs {v}")
    check(all(ws.cell(8, c).value is None for c in range(1, 46)), "row 8 empty")

    # ---- CSV ---------------------------------------------------------------------
    path = os.path.join(out, "OVn_Params_IV.csv")
    raw = open(path, "rb").read()
    check(raw.count(b"\r\n") == 7 and raw.count(b"\n") == 7, "CSV line ends")
    header, rows = csv_table(path, raw)
    print(f"CSV read with {CSV_READER}")
    check(header[:4] == ["Filename", "BrainReg", "CellTyp", "TreatGr"], f"CSV header {header[:4]}")
    check(header[4:] == names, "CSV column names")
    check(len(rows) == 3, f"CSV rows {len(rows)}")
    for row in rows:
        check(row[0] == name and row[1] == "* Empty *", "CSV common fields")
        for k, (v, (_, td, p)) in enumerate(zip(values, FORMATS)):
            field = row[4 + k]
            if names[k] == "CSpCount":
                check(field == ("-" if v == -1 else str(v)), f"CSV CSpCount {field}")
                continue
            check("," not in field and len(field.split(".")[-1]) == td if td else "." not in field,
                  f"CSV decimals of {names[k]}: {field}")
            check(abs(float(field) - v) <= tolerance(v, td, p), f"CSV {names[k]}: {field} vs {v}")

    # ---- TXT ---------------------------------------------------------------------
    raw = open(os.path.join(out, "OVn_Params_IV.txt"), "rb").read()
    check(b"\t" not in raw, "TXT has a tab")
    lines = raw.split(b"\r\n")
    check(lines[-1] == b"" and all(b"\r" not in l and b"\n" not in l for l in lines),
          "TXT lines end in CR LF")
    lines = [l.decode() for l in lines[:-1]]
    check(len(lines) == 7, f"TXT lines {len(lines)}")
    ends = [48, 68, 88, 108] + [108 + 10 * k for k in range(1, 42)]
    for i, line in enumerate(lines[3:], start=3):
        check(len(line) == ends[-1], f"TXT line {i} length {len(line)}")
        for k in range(4, 45):
            e = ends[k]
            check(line[e - 1] != " " and line[e - 10] == " ", f"TXT line {i} column {k + 1}")
    # Fixed columns: a field that fills its column follows the one before
    # directly, so the columns are read by position.
    def columns(line):
        return [line[e - 10:e].strip() for e in ends[4:]]

    for line in lines[4:]:
        check(line[:48].rstrip() == name and line[48:68].rstrip() == "* Empty *", "TXT names")
        fields = columns(line)
        for k, (v, (_, td, p)) in enumerate(zip(values, FORMATS)):
            if names[k] == "CSpCount":
                check(fields[k] == ("-" if v == -1 else str(v)), "TXT CSpCount")
            else:
                check(abs(float(fields[k]) - v) <= tolerance(v, td, p), f"TXT {names[k]}")
    check(columns(lines[2]) == names, "TXT column names")

    return finish(report(40), out)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
