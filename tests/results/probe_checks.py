"""What the Send checks of ovn-probe share: the list of failures, a check
that adds to it, a run of the probe that gives its JSON answer, the reading
of a CSV table, and the closing report."""
import csv
import json
import os
import shutil
import subprocess

try:
    import pandas
except ImportError:
    pandas = None

# What reads the CSV tables: pandas, or the csv module where pandas is missing.
CSV_READER = "pandas" if pandas is not None else "the csv module"

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


def run(args, env=None):
    return json.loads(subprocess.run(args, check=True, capture_output=True, text=True,
                                     env=env).stdout)


def csv_table(path, raw):
    """The column names (line 3) and the value rows (from line 5) of the CSV
    table at `path` whose bytes are `raw`, without the empty field after
    each line's closing separator."""
    if pandas is not None:
        df = pandas.read_csv(path, skiprows=[0, 1, 3], dtype=str, keep_default_na=False)
        names = [c for c in df.columns if not c.startswith("Unnamed")]
        return names, [[row[c] for c in names] for _, row in df.iterrows()]
    lines = list(csv.reader(raw.decode().splitlines()))
    return lines[2][:-1], [line[:-1] for line in lines[4:]]


def report(shown, note=""):
    """Prints the first `shown` failures and their count (with `note`);
    the exit status: 1 when anything failed, else 0."""
    for f in failures[:shown]:
        print("FAIL:", f)
    print(f"{len(failures)} failures{note}")
    return 1 if failures else 0


def own_folder(out):
    """The folder `out`-<process id>, made empty: two runs of the tests at
    the same time keep their files apart."""
    out = f"{out}-{os.getpid()}"
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    return out


def finish(status, out):
    """The exit status `status`; a run without failures removes `out`."""
    if status == 0:
        shutil.rmtree(out, ignore_errors=True)
    return status
