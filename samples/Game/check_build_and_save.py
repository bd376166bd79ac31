#!/usr/bin/env python3
"""Checks one build-and-save run of the game bundle.

usage: check_build_and_save.py LOG BOAT_RECORD AUTOSAVE_RECORD THUMBNAIL PRESS RELEASE

LOG is the player's output up to "BuildProbe: done"; BOAT_RECORD and AUTOSAVE_RECORD are what
"orvex-data build-record" printed for "Boat 1.build" and the autosave; THUMBNAIL is "Boat 1.jpg";
PRESS and RELEASE are the frames command button 3 went down and up. Prints what it found and
exits 1 on the first thing that is wrong.
"""
import re
import struct
import sys

ENTRY = re.compile(r"^BuildProbe: (\d+) (\S+) \(([-\d.]+), ([-\d.]+), ([-\d.]+)\) \(([-\d.]+), ([-\d.]+), ([-\d.]+)\)$")
# The palette's labels: each part prefab by its own name.
PALETTE = ["Block", "Hinge", "Steering hinge", "Basic hinge", "Double hinge", "Wheel", "Spring", "Float", "Floater",
           "Wing", "Propeller", "Thruster", "Thruster", "Gun", "Zapper", "Beam emitter", "Bomb"]
# The sprites the palette's icons show: each part prefab's own icon.
ICONS = ["Block Icon", "Hinge Icon", "Steering Hinge Icon", "Basic Hinge Icon", "Double Hinge Icon", "Wheel Icon",
         "Spring Icon", "Float Icon", "Floater Icon", "Wing Icon", "Propeller Icon", "Air Thruster Icon",
         "Water Thruster Icon", "Gun Icon", "Zapper Icon", "Beam Emitter Icon", "Bomb Icon"]


def fail(why):
    print("check_build_and_save: " + why)
    sys.exit(1)


def builds(lines):
    """Every build the probe logged, in order: a list of (name, six numbers) per build."""
    found = []
    for line in lines:
        if line.startswith("BuildProbe: build "):
            found.append([])
        match = ENTRY.match(line)
        if match and found:
            found[-1].append((match.group(2), [float(v) for v in match.groups()[2:]]))
    return found


def jpeg_size(path):
    data = open(path, "rb").read()
    if data[:2] != b"\xff\xd8":
        fail(path + " is no JPEG")
    at = 2
    while at + 9 < len(data):
        marker, length = data[at + 1], struct.unpack(">H", data[at + 2:at + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            height, width = struct.unpack(">HH", data[at + 5:at + 9])
            return width, height
        at += 2 + length
    fail(path + " has no frame header")


def main():
    log, boat, autosave, thumbnail = sys.argv[1:5]
    press, release = int(sys.argv[5]), int(sys.argv[6])
    lines = open(log, encoding="utf-8").read().splitlines()

    boat_lines = open(boat, encoding="utf-8").read().splitlines()
    if not boat_lines or not boat_lines[0].startswith("count "):
        fail("Boat 1.build does not decode: " + " ".join(boat_lines[:2]))
    if len(boat_lines) < 2 or not boat_lines[1].startswith("0 Root "):
        fail("entry 0 of Boat 1.build is not Root")
    if not any(line.split(" ")[1] == "Wheel" for line in boat_lines[1:]):
        fail("Boat 1.build holds no Wheel")
    palette = [l for l in lines if l.startswith("BuildProbe: palette ") and " ghosts: " in l]
    # Once in each of the scene's loads.
    if not palette or set(palette) != {"BuildProbe: palette %d parts %d ghosts: " % (len(PALETTE), len(PALETTE)) + " | ".join(PALETTE)}:
        fail("the palette was %s" % palette)
    icons = [l for l in lines if l.startswith("BuildProbe: palette icons: ")]
    if len(icons) != len(palette) or set(icons) != {"BuildProbe: palette icons: " + " | ".join(ICONS)}:
        fail("the palette's icons were %s" % icons)
    # The wheel's tap shows its icon as the part icon.
    if "BuildProbe: part icon Wheel Icon" not in lines:
        fail("the part icon never showed the wheel's icon: %s" % [l for l in lines if l.startswith("BuildProbe: part icon")])
    size = jpeg_size(thumbnail)
    if size != (640, 480):
        fail("the thumbnail is %d x %d, 640 x 480 expected" % size)

    saved = [int(m.group(1)) for m in (re.match(r"^BuildController: saving (\d+) transforms$", l) for l in lines) if m]
    auto_lines = open(autosave, encoding="utf-8").read().splitlines()
    if not saved or not auto_lines or auto_lines[0] != "count %d" % saved[-1]:
        fail("the autosave holds %s, the run logged %s transforms" % (auto_lines[:1], saved[-1:]))

    for said in ("BuildProbe: run root kinematic false", "BuildProbe: run wheel 0 use motor true"):
        if said not in lines:
            fail("the probe never logged \"%s\"" % said)
    held = set()
    for line in lines:
        match = re.match(r"^BuildProbe: run frame (\d+) target ([-\d.]+) force ([-\d.]+)$", line)
        if not match:
            continue
        frame, target, force = int(match.group(1)), float(match.group(2)), float(match.group(3))
        if press + 2 <= frame <= release:
            if target <= 0 or force != 100:
                fail("frame %d, held: target %s force %s, +S and 100 expected" % (frame, target, force))
            held.add(target)
        elif frame < press or frame > release + 1:
            if target != 0 or force != 0:
                fail("frame %d, released: target %s force %s, 0 and 0 expected" % (frame, target, force))
    if len(held) != 1:
        fail("the held target was not one speed: %s" % sorted(held))

    logged = builds(lines)
    reload_at = next((i for i, l in enumerate(lines) if l == 'BuildController: loading "autosave"'), None)
    if reload_at is None:
        fail("the editor never loaded the autosave")
    before = builds(lines[:reload_at])
    after = builds(lines[reload_at:])
    if not before or not after:
        fail("no build logged before the run or after the reload")
    a, b = before[-1], after[-1]
    if [n for n, _ in a] != [n for n, _ in b]:
        fail("the parts differ after the reload: %s against %s" % ([n for n, _ in a], [n for n, _ in b]))
    for (name, x), (_, y) in zip(a, b):
        for u, v in zip(x, y):
            # Angles may come back a turn apart.
            d = abs(u - v) % 360.0
            if min(d, 360.0 - d) > 1e-4:
                fail("%s moved from %s to %s across the reload" % (name, x, y))
    print("check_build_and_save: %d entries saved, %d logged builds, held target %s, thumbnail %d x %d" %
          (saved[-1], len(logged), held.pop(), size[0], size[1]))


if __name__ == "__main__":
    main()
