#!/usr/bin/python3
"""Every test CTest knows has a time limit, and every test run by a window
or platform test executable (the Qt tests) runs on Qt's offscreen platform
and carries the label "qt". Read from the properties CTest holds for the
build folder, as `ctest --show-only=json-v1` lists them: the listing runs no
test, this one included.

Arguments: the ctest executable, the build folder, then the Qt test
executables.
Exit status 0 when every test has what it needs, 1 otherwise (the tests
named). Run with Debian's /usr/bin/python3.
"""
import json
import os
import subprocess
import sys

ctest, build = sys.argv[1], sys.argv[2]
qt_executables = {os.path.realpath(p) for p in sys.argv[3:]}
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
    command = t.get("command", [])
    if command and os.path.realpath(command[0]) in qt_executables:
        if "QT_QPA_PLATFORM=offscreen" not in prop(t, "ENVIRONMENT", []):
            missing.append("%s: not run offscreen (no QT_QPA_PLATFORM=offscreen)" % name)
        if "qt" not in prop(t, "LABELS", []):
            missing.append("%s: no label qt" % name)

qt = sum(1 for t in tests
         if t.get("command") and os.path.realpath(t["command"][0]) in qt_executables)
print("%d tests listed, %d of them run by the Qt test executables" % (len(tests), qt))
if missing:
    print("%d properties missing:" % len(missing))
    for line in missing[:20]:
        print("  " + line)
    if len(missing) > 20:
        print("  ... and %d more" % (len(missing) - 20))
    sys.exit(1)
print("every test has a TIMEOUT; every Qt test runs offscreen, labelled qt")
