#!/usr/bin/env python3
"""check_prebuilt_frames.py BEFORE AFTER SX SY AX AY SHARED_JSON: the vehicle of the prebuilt run,
the pixels of its parts' colour (the "Root" material's of the shared assets, as `orvex-data dump
--json` reads them, each channel within 40), has moved between the PNG frames BEFORE and AFTER
along the direction from (SX, SY) to (AX, AY), the points where the run's probe saw the root and
a point one unit ahead of it drawn in BEFORE (pixels up and to the right): its centre has moved
by at least 20 pixels, within 30 degrees of that direction. Exit 0 when it has, 1 with what was
found."""
import json
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from check_frame import decode_rows  # noqa: E402


def centre(path, colour):
    width, height, rows = decode_rows(path)
    xs, ys = 0.0, 0.0
    count = 0
    for y, row in enumerate(rows):
        for x, pixel in enumerate(row):
            if all(abs(pixel[i] - colour[i]) <= 40 for i in range(3)):
                xs += x
                ys += height - 1 - y
                count += 1
    if count == 0:
        raise ValueError("%s shows no pixel of the vehicle's colour" % path)
    return xs / count, ys / count, count


def parts_colour(path):
    with open(path) as source:
        shared = json.load(source)
    for o in shared["objects"]:
        fields = o.get("fields", {})
        if o.get("classID") == 21 and fields.get("m_Name") == "Root":
            for pair in fields["m_SavedProperties"]["m_Colors"]["Array"]:
                if pair["first"]["name"] == "_Color":
                    c = pair["second"]
                    return tuple(int(round(c[k] * 255)) for k in ("r", "g", "b"))
    raise ValueError("%s holds no Root material with a colour" % path)


def main():
    if len(sys.argv) != 8:
        print(__doc__)
        return 2
    before, after = sys.argv[1], sys.argv[2]
    sx, sy, ax, ay = (float(v) for v in sys.argv[3:7])
    forward = (ax - sx, ay - sy)
    try:
        colour = parts_colour(sys.argv[7])
    except (OSError, KeyError, ValueError) as error:
        print(error)
        return 1
    try:
        x0, y0, n0 = centre(before, colour)
        x1, y1, n1 = centre(after, colour)
    except ValueError as error:
        print(error)
        return 1
    dx, dy = x1 - x0, y1 - y0
    moved = math.hypot(dx, dy)
    length = math.hypot(*forward)
    cosine = (dx * forward[0] + dy * forward[1]) / (moved * length) if moved > 0 and length > 0 else -1.0
    print("vehicle centre (%.1f, %.1f) over %d pixels, then (%.1f, %.1f) over %d: moved %.1f pixels, "
          "%.1f degrees from its drawn forward" % (x0, y0, n0, x1, y1, n1, moved,
                                                   math.degrees(math.acos(max(-1.0, min(1.0, cosine))))))
    if moved < 20 or cosine < math.cos(math.radians(30)):
        print("the vehicle did not move along its drawn forward")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
