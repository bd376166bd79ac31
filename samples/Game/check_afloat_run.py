#!/usr/bin/env python3
"""check_afloat_run.py AFLOAT_LOG FRAME_590 SHARED_JSON DRY_LOG: the raft runs of the game's afloat
and dry bundles, as their AfloatProbe lines and the player's log show them (the run panel's button
held from frame 360 to 450, the run started at frame 10, 30 frames a second):
- afloat: from frame 160 (5 s after the start) to the press, the root's height stays within 0.3 of
  the level it rests at before the press and its vertical speed below 0.05; that level lies within
  a float's height (0.6) of the water level (0); the splash emits in some frame while the raft hits
  the water (frames 10 to 120) and in none from frame 160; the jet emits from frame 365 to 445 and
  in no frame before the press or after frame 455; by the release the root has moved at least 1
  along the nozzle's right; FRAME_590 shows the parts' colour (the "Root" material's of the shared
  assets, each channel within 40) where the probe saw the root drawn, within 3 pixels of where it
  saw the water plane below it drawn.
- dry: each of the four floats' run start failed once with the null-reference error, and the root
  ends below the water level.
Exit 0 when all hold, 1 with what was found."""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_frame import decode_rows  # noqa: E402
from check_prebuilt_frames import parts_colour  # noqa: E402

LINE = re.compile(r"AfloatProbe: frame (\d+) y (\S+) vy (\S+) along (\S+) splash (\d) jet (\d)"
                  r"(?: screen (\S+) (\S+) water (\S+) (\S+))?")
FLOAT_HEIGHT = 0.6
PRESS, RELEASE, RESTED = 360, 450, 160


def probe_frames(path):
    frames = {}
    with open(path, encoding="utf-8") as log:
        for line in log:
            match = LINE.search(line)
            if match:
                values = [float(v) if v is not None else None for v in match.groups()]
                frames[int(values[0])] = values[1:]
    return frames


def check_afloat(frames, picture, colour):
    problems = []
    if sorted(frames) != list(range(600)):
        return ["the probe logged %d frames, 0 to 599 expected" % len(frames)]
    y = {f: v[0] for f, v in frames.items()}
    settled = y[PRESS - 1]
    print("the raft rests with its root at %.3f" % settled)
    if abs(settled) > FLOAT_HEIGHT:
        problems.append("it rests %.3f from the water level, more than a float's height" % settled)
    for f in range(RESTED, PRESS):
        if abs(y[f] - settled) > 0.3 or abs(frames[f][1]) >= 0.05:
            problems.append("frame %d: height %.3f, vertical speed %.3f: not at rest" % (f, y[f], frames[f][1]))
            break
    splash = {f: int(v[3]) for f, v in frames.items()}
    jet = {f: int(v[4]) for f, v in frames.items()}
    if not any(splash[f] for f in range(10, 121)):
        problems.append("the splash never emitted while the raft hit the water")
    if any(splash[f] for f in range(RESTED, 600)):
        problems.append("the splash emitted at rest")
    if any(jet[f] for f in range(0, PRESS)) or any(jet[f] for f in range(RELEASE + 5, 600)):
        problems.append("the jet emitted while the button was not held")
    if not all(jet[f] for f in range(PRESS + 5, RELEASE - 4)):
        problems.append("the jet did not emit all the while the button was held")
    along = frames[RELEASE][2]
    print("moved %.3f along the nozzle's right while the button was held" % along)
    if along < 1.0:
        problems.append("the raft moved %.3f along the nozzle's right, 1 expected" % along)
    sx, sy, wx, wy = frames[590][5:9]
    if sx is None:
        return problems + ["frame 590: no camera drew the raft"]
    width, height, rows = decode_rows(picture)
    px, py = int(round(sx)), int(round(sy))
    if not (0 <= px < width and 0 <= py < height):
        return problems + ["frame 590: the root is drawn off the picture at (%.1f, %.1f)" % (sx, sy)]
    pixel = rows[height - 1 - py][px]
    print("frame 590: the root drawn at (%.1f, %.1f) in %s, the water below it at (%.1f, %.1f)"
          % (sx, sy, tuple(pixel[:3]), wx, wy))
    if not all(abs(pixel[i] - colour[i]) <= 40 for i in range(3)):
        problems.append("frame 590 does not show the raft where the root is drawn")
    if abs(sx - wx) > 3 or abs(sy - wy) > 3:
        problems.append("frame 590: the root is drawn more than 3 pixels from the water line")
    return problems


def check_dry(path):
    with open(path, encoding="utf-8") as log:
        text = log.read()
    problems = []
    failed = text.count("FloatingBody:OnRunStart")
    if failed != 4:
        problems.append("dry: %d floats' run starts failed, 4 expected" % failed)
    frames = probe_frames(path)
    if not frames:
        return problems + ["dry: the probe logged nothing"]
    last = max(frames)
    print("dry: the root ends at %.3f at frame %d" % (frames[last][0], last))
    if frames[last][0] >= 0:
        problems.append("dry: the raft did not fall below the water level")
    return problems


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    try:
        colour = parts_colour(sys.argv[3])
        problems = check_afloat(probe_frames(sys.argv[1]), sys.argv[2], colour) + check_dry(sys.argv[4])
    except (OSError, KeyError, ValueError) as error:
        print(error)
        return 1
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
