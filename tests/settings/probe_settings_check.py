#!/usr/bin/python3
"""ovn-probe analyse --load-settings prints every key of an object once: the
spike-train and MEA runs name their burst settings "burstSettings", and
"settings" holds only what the settings files gave (before, both were
"settings", which most JSON readers refuse or read as one). The settings file
given to the run holds values outside the limits of their settings edits
(SDFWidth=1e38, negatives, a noise level of 0, a zero bin width), which are
taken as read, and recent files that are not a task
and a path: "startMessages" stays empty. The spike train's analysis settings file is cut short: it is
refused and kept as "damagedCopy". A voltage-clamp recording's file as the
window writes it after a leak correction reads back, through "open" and
"analyse", with its range of interest and correction, no fault and no copy.

Arguments: the ovn-probe executable, the recordings folder, an empty output
folder. Exit status 0 on success, 1 on a failure. Run with Debian's /usr/bin/python3.
"""
import json
import math
import os
import shutil
import struct
import subprocess
import sys

# The folder gets this process's id: two runs at the same time keep apart.
probe, data, out = sys.argv[1], sys.argv[2], "%s-%d" % (sys.argv[3], os.getpid())
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)
failures = []


def unique_keys(pairs):
    keys = [k for k, _ in pairs]
    for k in set(keys):
        if keys.count(k) > 1:
            failures.append("key %r %d times" % (k, keys.count(k)))
    return dict(pairs)


home = os.path.join(out, "data")
os.makedirs(os.path.join(home, "Ovantrellium"))
with open(os.path.join(home, "Ovantrellium", "Ovantrellium.ini"), "wb") as f:
    f.write(b"** Ovantrellium 23.9.01\r\n\r\n** SPT parameters:\r\nSDFWidth=1e38\r\n"
            b"MaxIntraB=-0.500\r\nBinISIH=0.00\r\nMinSpInB=-4\r\nMEstimNoise=0.00\r\n"
            b"File_3=garbage..\r\nFile_4=9|/data/x.asc\r\n")
env = dict(os.environ, XDG_DATA_HOME=home)
# The spike train's analysis settings file, cut inside its header: refused,
# and kept beside it as train.asc.DAT.damaged.
cut = b"** Ovantrellium 23.9.01\r\nHeadSize=1024\r\nTask=3\r\nSDFWidth=0.5"
os.makedirs(os.path.join(home, "Ovantrellium", "Data SpT"))
dat = os.path.join(home, "Ovantrellium", "Data SpT", "train.asc.DAT")
with open(dat, "wb") as f:
    f.write(cut)

train = os.path.join(out, "train.asc")
with open(train, "w") as f:
    f.write("# spike train\n" + "\n".join("%.6f" % (0.3 + 0.25 * k) for k in range(40)) + "\n")
# A 24-well plate of two electrodes per well, each with a few spikes.
plate = os.path.join(out, "plate24.ovnb")
n = 20000
names = "".join("W%dE%d;" % (w, e) for w in range(24) for e in range(2))
head = ("** Ovantrellium 23.9.01\r\nHeadSize=4096\r\nNumChannels=48\r\nNumEls=2\r\n"
        "NumWells=24\r\nNumSamples=%d\r\nADCDt=0.0001\r\nChNames=%s\r\n**\r\n" % (n, names))
with open(plate, "wb") as f:
    f.write(head.encode().ljust(4096, b"\0"))
    for c in range(48):
        trace = [math.sin(0.37 * i + c) for i in range(n)]
        for k in range(c % 3 + 2):
            for j in range(5):
                trace[500 + k * 400 + j] = -80.0
        f.write(struct.pack("<%df" % n, *trace))
runs = [(3, train), (5, plate)]
for task, path in runs:
    what = "analyse --task %d %s" % (task, os.path.basename(path))
    r = subprocess.run([probe, "analyse", "--task", str(task), path, "--load-settings"],
                       capture_output=True, text=True, timeout=600, env=env)
    if r.returncode != 0:
        failures.append("%s: exit %d %s" % (what, r.returncode, r.stderr[-300:]))
        continue
    before = len(failures)
    doc = json.loads(r.stdout, object_pairs_hook=unique_keys)
    failures[before:] = ["%s: %s" % (what, f) for f in failures[before:]]
    if "settings" not in doc:
        failures.append("%s: no \"settings\"" % what)
    settings = doc.get("settings", {})
    if settings.get("startMessages"):
        failures.append("%s: startMessages %r" % (what, settings.get("startMessages")))
    if task == 3:
        if settings.get("outcome") != "damaged" or settings.get("damagedCopy") != dat + ".damaged":
            failures.append("%s: the cut settings file: %r" % (what, settings))
        elif open(dat + ".damaged", "rb").read() != cut:
            failures.append("%s: the copy does not hold the cut file" % what)
        if "burstSettings" not in doc:
            failures.append("%s: no \"burstSettings\"" % what)

# A voltage-clamp recording (a leak pulse and a test step in each of six
# sweeps) and the analysis settings file the window writes after one leak
# correction and one range of interest: read back with no fault and no
# copy (before, the probe never linked the voltage-clamp tables: "section
# vcileak: count 1 is above 0" and a .damaged copy beside the good file).
rate, period, n = 20000, 4000, 6 * 4000 + 1000
im, vm, st = [0.0] * n, [-80.0] * n, [0.0] * n
for k in range(6):
    for at, level in ((400, 3.0), (2200, 4.0)):
        for i in range(k * period + at, k * period + at + 800):
            im[i], vm[i], st[i] = -50.0 - 10.0 * k, -60.0 + 5.0 * k, level
vc = os.path.join(out, "steps.ddf")
head = ("DTDF\r\nTITLE=synthetic\r\nWORKSHEET= steps\r\nSAMPLE RATE=%d\r\nDATA CHANNELS=3\r\n CHANNEL\r\n"
        "0\tpA;\r\n1\tmV;\r\n2\tST;\r\nEND\r\n" % rate)
with open(vc, "wb") as f:
    f.write(head.encode("ascii") + bytes([0x41, 0x12]) + bytes(13))
    for at in range(0, n, 1000):
        for c in (im, vm, st):
            part = (c[at:at + 1000] + [0.0] * 1000)[:1000]
            f.write(bytes(18) + (1000).to_bytes(2, "little") + struct.pack("<1000f", *part))
counts = ["IholdCNum", "IholdLsubCNum", "ImmaxCNum", "ImmaxLsubCNum", "ImendCNum",
          "ImendLsubCNum", "IleakholdCNum", "IleakCNum"]
text = ("** Ovantrellium 23.9.01\r\nHeadSize=1024\r\nFileCreated=2024-03-05 14:07:09\r\nTask=4\r\n"
        "Data=ignoresect;roisect;roitype;vcihold;vciholdlsub;vcimmaxt;vcimmaxtlsub;vcimmax;"
        "vcimmaxlsub;vcimend;vcimendlsub;vcileakhold;vcileak;\r\nDType=single\r\nIgnoreNum=0\r\n"
        "ROINum=1\r\nPBox1=301\r\nPBox2=302\r\nPBox3=303\r\nPBox4=304\r\n" +
        "".join("%s=%d\r\n" % (c, c == "IleakCNum") for c in counts) +
        "LsubAlg=1\r\nInward=False\r\nLeakSub=True\r\nCapNorm=False\r\n**\r\n")
os.makedirs(os.path.join(home, "Ovantrellium", "Data VCl"), exist_ok=True)
vcdat = os.path.join(home, "Ovantrellium", "Data VCl", "steps.ddf.DAT")
with open(vcdat, "wb") as f:
    f.write(text.encode().ljust(1024, b"\0") + struct.pack("<5f", 1000, 5000, 2, 3, -12.25))
for command in ("open", "analyse"):
    what = "%s --task 4 steps.ddf" % command
    r = subprocess.run([probe, command, "--task", "4", vc, "--load-settings"],
                       capture_output=True, text=True, timeout=600, env=env)
    if r.returncode != 0:
        failures.append("%s: exit %d %s" % (what, r.returncode, r.stderr[-300:]))
        continue
    settings = json.loads(r.stdout).get("settings", {})
    if (settings.get("outcome") != "restored" or settings.get("faults") or
            settings.get("damagedCopy") or settings.get("rois") != [[1000, 5000, 2]] or
            settings.get("values", {}).get("VCCorrTotal") != 1):
        failures.append("%s: %r" % (what, settings))
    if os.path.exists(vcdat + ".damaged"):
        failures.append("%s: a .damaged copy of the window's own file" % what)

for f in failures:
    print("FAIL:", f)
if not failures:
    shutil.rmtree(out, ignore_errors=True)
sys.exit(1 if failures else 0)
