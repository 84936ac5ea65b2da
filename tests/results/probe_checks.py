"""What the Send checks of ovn-probe share: the list of failures, a check
that adds to it, a run of the probe that gives its JSON answer, and the
closing report."""
import json
import subprocess

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


def run(args):
    return json.loads(subprocess.run(args, check=True, capture_output=True, text=True).stdout)


def report(shown, note=""):
    """Prints the first `shown` failures and their count (with `note`);
    the exit status: 1 when anything failed, else 0."""
    for f in failures[:shown]:
        print("FAIL:", f)
    print(f"{len(failures)} failures{note}")
    return 1 if failures else 0
