#!/usr/bin/env python3
"""Checks one browse-load-delete run of the game bundle.

usage: check_browse_load_delete.py LOG BOAT_RECORD FRAME BUILDS

LOG is the player's output up to "BuildProbe: done"; BOAT_RECORD is what "orvex-data
build-record" printed for "Boat 1.build" before the run; FRAME is a frame dumped while the
browser first showed; BUILDS is the save folder after the run. Prints what it found and exits 1
on the first thing that is wrong.
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from check_frame import decode_rows  # noqa: E402

ENTRY = re.compile(r"^BuildProbe: (\d+) (\S+) \(([-\d.]+), ([-\d.]+), ([-\d.]+)\) \(([-\d.]+), ([-\d.]+), ([-\d.]+)\)$")
RECORD = re.compile(r"^(\d+) (\S+) \(([-\d.e]+), ([-\d.e]+), ([-\d.e]+)\) \(([-\d.e]+), ([-\d.e]+), ([-\d.e]+)\) (-?\d+)$")
LISTED = re.compile(r"^BuildProbe: entry (\d+) thumbnail ([-\d.]+) ([-\d.]+) ([-\d.]+) ([-\d.]+) sprite (\S+) .*?((?: [\d.]+,[\d.]+=\d+,\d+,\d+)*)$")
# A 640 x 480 capture drawn in 80 x 60 pixels: a sample and the drawn pixel may differ this much.
TOLERANCE = 24


def fail(why):
    print("check_browse_load_delete: " + why)
    sys.exit(1)


def first_build_after(lines, at):
    """The first build the probe logged after line at: a list of (name, six numbers)."""
    build = None
    for line in lines[at:]:
        if line.startswith("BuildProbe: build "):
            if build is not None:
                break
            build = []
            continue
        match = ENTRY.match(line)
        if match and build is not None:
            build.append((match.group(2), [float(v) for v in match.groups()[2:]]))
    return build or []


def main():
    log, record, frame, builds = sys.argv[1:5]
    lines = open(log, encoding="utf-8").read().splitlines()
    lists = [line[len("BuildProbe: list "):] for line in lines if line.startswith("BuildProbe: list ")]
    if lists != ["Boat 1 | Raft", "Boat 1 | Raft", "Boat 1"]:
        fail("the lists logged were %s" % lists)

    first = lines.index("BuildProbe: list Boat 1 | Raft")
    entries = [m for m in (LISTED.match(line) for line in lines[first + 1:]) if m][:2]
    if len(entries) != 2 or entries[1].group(1) != "1":
        fail("the first list's entries were not logged")
    if entries[0].group(6) != "640x480" or entries[1].group(6) != "none":
        fail("the thumbnails were %s and %s, 640x480 and none expected" % (entries[0].group(6), entries[1].group(6)))
    x0, y0, x1, y1 = (float(v) for v in entries[0].groups()[1:5])
    samples = re.findall(r"([\d.]+),([\d.]+)=(\d+),(\d+),(\d+)", entries[0].group(7))
    if not samples:
        fail("no thumbnail pixels logged")
    _, _, rows = decode_rows(frame)
    for u, v, r, g, b in samples:
        px = int(x0 + float(u) * (x1 - x0))
        row = len(rows) - 1 - int(y0 + float(v) * (y1 - y0))
        drawn = rows[row][px][:3]
        if any(abs(a - int(e)) > TOLERANCE for a, e in zip(drawn, (r, g, b))):
            fail("the first entry's image at (%s, %s) is %s, the thumbnail's %s" % (u, v, drawn, (r, g, b)))

    saved = [RECORD.match(line) for line in open(record, encoding="utf-8").read().splitlines()[1:]]
    if not all(saved):
        fail("Boat 1.build's entries do not read")
    load_at = next((i for i, l in enumerate(lines) if l == 'BuildController: loading "Boat 1"'), None)
    if load_at is None:
        fail("the editor never loaded \"Boat 1\"")
    built = first_build_after(lines, load_at)
    parts = [(int(m.group(1)), m.group(2), [float(v) for v in m.groups()[2:8]]) for m in saved if m.group(2) != "-"]
    for index, name, pose in parts:
        if index >= len(built) or built[index][0] != name:
            fail("entry %d of the record is %s, the loaded build has %s" % (index, name, built[index:index + 1]))
        for u, w in zip(pose, built[index][1]):
            d = abs(u - w) % 360.0
            if min(d, 360.0 - d) > 1e-4:
                fail("%s loaded at %s, saved at %s" % (name, built[index][1], pose))

    present = sorted(os.listdir(builds))
    if present != ["Boat 1.build", "Boat 1.jpg"]:
        fail("the save folder holds %s after the delete" % present)
    print("check_browse_load_delete: listed %s, %d parts loaded, %d pixels matched, left %s" %
          (lists[0], len(parts), len(samples), present))


if __name__ == "__main__":
    main()
