#!/usr/bin/python3
"""Every test CTest knows has a time limit, and every GoogleTest test of the
window and platform executables (label "qt") runs on Qt's offscreen
platform. Read from the properties CTest holds for the build folder, as
`ctest --show-only=json-v1` lists them: the listing runs no test, this one
included.

Arguments: the ctest executable, the build folder.
Exit status 0 when every test has both, 1 otherwise (the tests named).
Run with Debian's /usr/bin/python3.
"""
import json
import subprocess
import sys

ctest, build = sys.argv[1], sys.argv[2]
listing = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"],
                         check=True, capture_output=True, text=True).stdout
tests = json.loads(listing)["tests"]


def prop(test, name, default=None):
    for p in test.get("properties", []):
        if p["name"] == name:
            return p["value"]
    return default


missing = []
for t in tests:
    name = t["name"]
    timeout = prop(t, "TIMEOUT")
    if not timeout or float(timeout) <= 0:
        missing.append("%s: no TIMEOUT" % name)
    runs_gtest = any(a.startswith("--gtest_filter=") for a in t.get("command", []))
    if runs_gtest and "qt" in prop(t, "LABELS", []) and \
            "QT_QPA_PLATFORM=offscreen" not in prop(t, "ENVIRONMENT", []):
        missing.append("%s: not run offscreen (no QT_QPA_PLATFORM=offscreen)" % name)

qt = sum(1 for t in tests if "qt" in prop(t, "LABELS", []))
print("%d tests listed, %d of them labelled qt" % (len(tests), qt))
if missing:
    print("%d tests lack a property:" % len(missing))
    for line in missing[:20]:
        print("  " + line)
    if len(missing) > 20:
        print("  ... and %d more" % (len(missing) - 20))
    sys.exit(1)
print("every test has a TIMEOUT; every qt test runs offscreen")
