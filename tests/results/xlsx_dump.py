#!/usr/bin/python3
"""Prints every cell of an .xlsx file as read back by openpyxl, one per line:
sheet TAB row TAB column TAB kind TAB value TAB font TAB fill TAB comment
kind is n (number), s (text) or e (empty cell with a format); font and fill
are RRGGBB or '-'; the value is repr() for numbers. Each sheet starts with
'sheet TAB name'; column widths follow as 'width TAB sheet TAB letter TAB width', after a first line
'active TAB name' naming the sheet the file opens on. Exit status 77 when openpyxl
is missing. With --stored-strings after the path: the shared strings as a
spreadsheet reads them, one per line. Run with Debian's /usr/bin/python3.
"""
import sys

try:
    import openpyxl
except ImportError:
    sys.exit(77)


def rgb(color):
    if color is None or color.type != "rgb" or color.rgb is None:
        return "-"
    v = str(color.rgb)
    return v[-6:].upper()


def main(path):
    wb = openpyxl.load_workbook(path)
    out = sys.stdout
    out.write(f"active\t{wb.active.title}\n")
    for ws in wb.worksheets:
        out.write(f"sheet\t{ws.title}\n")
        for row in ws.iter_rows():
            for c in row:
                fill = "-"
                if c.fill is not None and c.fill.fill_type == "solid":
                    fill = rgb(c.fill.fgColor)
                font = rgb(c.font.color) if c.font is not None else "-"
                comment = c.comment.text if c.comment is not None else ""
                if c.value is None:
                    if fill == "-" and font == "-" and not comment:
                        continue
                    kind, value = "e", ""
                elif isinstance(c.value, (int, float)):
                    kind, value = "n", repr(float(c.value))
                else:
                    kind, value = "s", str(c.value)
                fields = [ws.title, str(c.row), str(c.column), kind, value, font, fill, comment]
                out.write("\t".join(f.replace("\t", " ").replace("\n", "\\n") for f in fields) + "\n")
        for letter, dim in ws.column_dimensions.items():
            if dim.width:
                out.write(f"width\t{ws.title}\t{letter}\t{dim.width}\n")


def stored_strings(path):
    """The shared strings as a spreadsheet reads them: every _xHHHH_ run is
    the character U+HHHH (openpyxl itself only drops 'x005F_')."""
    import re
    import zipfile
    import xml.etree.ElementTree as ET

    ns = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("xl/sharedStrings.xml"))
    run = re.compile("_x([0-9A-Fa-f]{4})_")
    for si in root.iter(ns + "si"):
        text = "".join(t.text or "" for t in si.iter(ns + "t"))
        text = run.sub(lambda m: chr(int(m.group(1), 16)), text)
        sys.stdout.write(text.replace("\n", "\\n") + "\n")


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[2] == "--stored-strings":
        stored_strings(sys.argv[1])
    else:
        main(sys.argv[1])
