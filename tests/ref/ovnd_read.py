#!/usr/bin/python3
"""Reads a binary spike-time file (ovnd) from its documented layout alone:
a text header of HeadSize bytes (CR LF lines: "** Ovantrellium <version>",
key=value lines, "**"), then per channel, in the order of the NumSpikes and
ChNames lists, count x (float32 time in s, float32 class), little-endian.

read_ovnd(path) -> (header dict, list of (name, times float32 array,
classes float32 array)). Run alone it prints a JSON summary of the file.
Run with Debian's /usr/bin/python3 (numpy).
"""
import json
import sys

import numpy as np


def read_ovnd(path):
    data = open(path, "rb").read()
    end = data.index(b"\r\n**\r\n")
    lines = data[:end].decode("latin-1").split("\r\n")
    if not lines[0].startswith("** Ovantrellium"):
        raise ValueError("not an ovnd file")
    header = {}
    for line in lines[1:]:
        key, _, value = line.partition("=")
        header[key] = value
    head = int(header["HeadSize"])
    if head < end + 6:
        raise ValueError("the header runs past HeadSize")
    if any(data[end + 6:head]):
        raise ValueError("the header area is not padded with zero bytes")
    counts = [int(c) for c in header["NumSpikes"].split(";")[:-1]]
    names = header["ChNames"].split(";")[:-1]
    if len(counts) != len(names) or len(counts) != int(header["NumChannels"]):
        raise ValueError("counts, names and NumChannels disagree")
    records = np.frombuffer(data, dtype="<f4", offset=head).reshape(-1, 2)
    if len(records) != sum(counts) or (len(data) - head) % 8:
        raise ValueError("the records do not match the counts")
    channels, at = [], 0
    for name, n in zip(names, counts):
        channels.append((name, records[at:at + n, 0], records[at:at + n, 1]))
        at += n
    return header, channels


if __name__ == "__main__":
    h, ch = read_ovnd(sys.argv[1])
    print(json.dumps({"header": h, "channels": len(ch),
                      "spikes": int(sum(len(t) for _, t, _ in ch))}))
