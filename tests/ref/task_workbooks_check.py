#!/usr/bin/python3
"""Acceptance of Send across task switches in the real window: the window
test ResultsWindowTest.EachTaskSendsIntoAWorkbookOfItsOwn sends an mEPSC
row, switches to voltage clamp and sends, then to I-V and sends, into a
folder named here; openpyxl reads the three workbooks back: one workbook per
task, in the order sent, each row on its own task's sheet under that
task's headers, and no sheet of another task. The test runs again under
a German locale (a decimal comma): its workbooks read back too and hold the
same cells and column widths as the first run's.
Arguments: the test_app program, an output folder.
Exit status 0 on success, 1 on a mismatch, 77 when openpyxl is missing.
"""
import os
import shutil
import subprocess
import sys

from german_locale import GERMAN, german_installed

try:
    import openpyxl
except ImportError:
    sys.exit(77)

# The folder gets this process's id: two runs at the same time keep apart.
program, out = sys.argv[1], "%s-%d" % (sys.argv[2], os.getpid())


def run_test(folder, language):
    shutil.rmtree(folder, ignore_errors=True)
    env = dict(os.environ, OVN_TASK_WORKBOOKS_DIR=folder, QT_QPA_PLATFORM="offscreen")
    for name in ("LC_ALL", "LC_NUMERIC", "LANG", "LANGUAGE"):
        env.pop(name, None)
    if language:
        env.update(LC_ALL=language, LANG=language)
    run = subprocess.run([program, "--gtest_filter=ResultsWindowTest.EachTaskSendsIntoAWorkbookOfItsOwn"],
                         env=env, capture_output=True, text=True)
    if run.returncode != 0:
        print(run.stdout[-4000:], run.stderr[-2000:])
        sys.exit(1)


run_test(out, None)

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


TASKS = [  # recording, the task's sheets (the second for fixed-step protocols), its first header
    ("2020_07_29_0062.abf", ("mEPSC params",)),
    ("vc_steps.ddf", ("VC params", "Fixed VC params")),
    ("2020_03_02_0000.abf", ("IV params", "Fixed IV params")),
]
ALL_SHEETS = {s for _, sheets in TASKS for s in sheets}

books = sorted(f for f in os.listdir(out) if f.endswith(".xlsx"))
check(len(books) == 3, f"three workbooks, found {books}")
# Names carry the time of the first Send and " (2)", " (3)" within one second:
# order them by the time the file was written.
books.sort(key=lambda f: os.path.getmtime(os.path.join(out, f)))
for (recording, sheets), book in zip(TASKS, books):
    wb = openpyxl.load_workbook(os.path.join(out, book))
    used = [ws for ws in wb.worksheets if ws.max_row >= 5 and ws.title in ALL_SHEETS]
    check(used and all(ws.title in sheets for ws in used),
          f"{book}: sheets {[ws.title for ws in wb.worksheets]} for {recording}")
    for ws in used:
        check(ws.cell(3, 1).value not in (None, ""), f"{book} {ws.title}: header row")
        names = [ws.cell(r, c).value for r in range(5, ws.max_row + 1)
                 for c in range(1, min(ws.max_column, 12) + 1)]
        check(recording in names, f"{book} {ws.title}: row of {recording}")
        for other, _ in TASKS:
            check(other == recording or other not in names,
                  f"{book} {ws.title}: row of {other} under {recording}'s headers")
    for ws in wb.worksheets:
        check(ws.title not in ALL_SHEETS or ws.title in sheets,
              f"{book}: sheet {ws.title} of another task")



def contents(path):
    """Every cell value and column width of a workbook, by sheet; None when
    openpyxl refuses the file."""
    try:
        wb = openpyxl.load_workbook(path)
    except Exception as e:  # noqa: BLE001 - any refusal is the finding
        failures.append(f"{os.path.basename(path)}: openpyxl refuses it: {e}")
        return None
    cells = {}
    for ws in wb.worksheets:
        for row in ws.iter_rows():
            for c in row:
                if c.value is not None:
                    cells[(ws.title, c.row, c.column)] = c.value
        for letter, dim in ws.column_dimensions.items():
            cells[(ws.title, "width", letter)] = dim.width
    return cells


if failures:
    print("\n".join(failures))
    sys.exit(1)

german = out + "-de"
if not german_installed():
    print("task workbooks ok:", books)
    print(GERMAN, "is not installed (scripts/deps generates it): no run under a decimal comma")
    shutil.rmtree(out, ignore_errors=True)
    sys.exit(77)
run_test(german, GERMAN)
german_books = sorted(f for f in os.listdir(german) if f.endswith(".xlsx"))
german_books.sort(key=lambda f: os.path.getmtime(os.path.join(german, f)))
check(len(german_books) == len(books), f"under {GERMAN}: workbooks {german_books}")
numbers = 0
for book, german_book in zip(books, german_books):
    point = contents(os.path.join(out, book))
    comma = contents(os.path.join(german, german_book))
    if point is None or comma is None:
        continue
    numbers += sum(isinstance(v, (int, float)) for v in point.values())
    for key in sorted(set(point) | set(comma), key=str):
        check(point.get(key) == comma.get(key),
              f"{german_book} {key}: {comma.get(key)!r} under {GERMAN}, {point.get(key)!r} in C")
check(numbers > 0, "no number in the workbooks")

if failures:
    print("\n".join(failures[:40]))
    sys.exit(1)
print("task workbooks ok:", books, "and under", GERMAN, german_books, "with", numbers, "numbers")
shutil.rmtree(out, ignore_errors=True)
shutil.rmtree(german, ignore_errors=True)
