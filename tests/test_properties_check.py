#!/usr/bin/python3
"""Every test CTest knows has a time limit, and every test run by a window
or platform test executable (the Qt tests) runs on Qt's offscreen platform
and carries the label "qt". Read from the properties CTest holds for the
build folder, as `ctest --show-only=json-v1` lists them: the listing runs no
test, this one included.

Each Qt test executable must have every test it holds (as its own
--gtest_list_tests lists them, which runs none) among CTest's tests: a
build whose window tests CTest does not know, or does not run through
those executables, fails here instead of passing with nothing to check.

Arguments: the ctest executable, the build folder, then the Qt test
executables, or --without-qt for a build that has none.
Exit status 0 when every test has what it needs, 1 otherwise (the tests
named). Run with Debian's /usr/bin/python3.
"""
import json
import os
import subprocess
import sys

ctest, build = sys.argv[1], sys.argv[2]
qt_arguments = sys.argv[3:]
if not qt_arguments:
    print("no Qt test executable named (--without-qt for a build without Qt)")
    sys.exit(1)
if qt_arguments == ["--without-qt"]:
    qt_arguments = []
qt_executables = {os.path.realpath(p) for p in qt_arguments}
listing = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"],
                         check=True, capture_output=True, text=True).stdout
tests = json.loads(listing)["tests"]


def own_tests(executable):
    """The test names a GoogleTest executable lists (none is run)."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    out = subprocess.run([executable, "--gtest_list_tests"], check=True,
                         capture_output=True, text=True, env=env).stdout
    names, suite = set(), None
    for line in out.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            suite = line.split("#")[0].strip()
        elif suite:
            names.add(suite + line.split("#")[0].strip())
    return names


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


qt = 0
for executable in sorted(qt_executables):
    held = own_tests(executable)
    # CTest runs each of them as the executable with --gtest_filter=<its name>.
    listed = {a[len("--gtest_filter="):] for t in tests
              if t.get("command") and os.path.realpath(t["command"][0]) == executable
              for a in t["command"][1:] if a.startswith("--gtest_filter=")}
    qt += len(listed)
    if not held:
        missing.append("%s: holds no test" % executable)
    unknown = sorted(held - listed)
    if unknown:
        missing.append("%s: %d of its %d tests are not among CTest's tests (%s%s)"
                       % (executable, len(unknown), len(held), ", ".join(unknown[:3]),
                          ", ..." if len(unknown) > 3 else ""))
print("%d tests listed, %d of them run by the Qt test executables" % (len(tests), qt))
if missing:
    print("%d missing:" % len(missing))
    for line in missing[:20]:
        print("  " + line)
    if len(missing) > 20:
        print("  ... and %d more" % (len(missing) - 20))
    sys.exit(1)
print("every test has a TIMEOUT; every test of the Qt test executables is listed, runs offscreen, labelled qt")
