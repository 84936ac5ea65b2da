#!/usr/bin/python3
"""Acceptance of Send across task switches in the real window: the window
test ResultsWindowTest.EachTaskSendsIntoAWorkbookOfItsOwn sends an mEPSC
row, switches to voltage clamp and sends, then to I-V and sends, into a
folder named here; openpyxl reads the three workbooks back: one workbook per
task, in the order sent, each row on its own task's sheet under that
task's headers, and no sheet of another task.
Arguments: the test_app program, an output folder.
Exit status 0 on success, 1 on a mismatch, 77 when openpyxl is missing.
"""
import os
import shutil
import subprocess
import sys

try:
    import openpyxl
except ImportError:
    sys.exit(77)

# The folder gets this process's id: two runs at the same time keep apart.
program, out = sys.argv[1], "%s-%d" % (sys.argv[2], os.getpid())
shutil.rmtree(out, ignore_errors=True)
env = dict(os.environ, OVN_TASK_WORKBOOKS_DIR=out, QT_QPA_PLATFORM="offscreen")
run = subprocess.run([program, "--gtest_filter=ResultsWindowTest.EachTaskSendsIntoAWorkbookOfItsOwn"],
                     env=env, capture_output=True, text=True)
if run.returncode != 0:
    print(run.stdout[-4000:], run.stderr[-2000:])
    sys.exit(1)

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

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("task workbooks ok:", books)
shutil.rmtree(out, ignore_errors=True)
