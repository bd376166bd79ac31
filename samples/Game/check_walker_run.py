#!/usr/bin/env python3
"""check_walker_run.py LOG FRAMES SHARED_JSON: the walker run's probe log LOG (the WalkerProbe's
lines up to "WalkerProbe: done") and its frames in FRAMES, against samples/Game/WalkerKeys.txt
("up" held from frame 10 to 300, "space" pressed at 320). The walker's pace settles at 2 within
0.05 and holds there while walking, then trots at 4 within 0.05 no sooner than 3 s after the
walk began; the jump, apex and landing lines come in that order, the apex above the jump's
start by the height the walker's explicit steps reach at the run's frame time for a rise of 0.5
under gravity 20 (within 0.05); the camera's yaw, which starts more than 15 degrees off the
walker's, is within 15 degrees of it from 1 s after the walk began to the release; the rider's
position in the plank's space never moves more than 0.05 from frame 10's while the plank turns
at least 90 degrees. Frames 10 and 290 draw the walker (the "Root" material's colour, from
SHARED_JSON as `orvex-data dump --json` reads it) where the probe saw it, the walker moved at
least 10 along its heading between them, and the ground's far edge came down the picture by at
least 30 pixels, as it does when the walker and its camera move along the heading. Exit 0 when
all hold, 1 with the first that does not."""
import math
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_prebuilt_frames import centre, parts_colour  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from check_frame import decode_rows  # noqa: E402

HOLD_FROM, HOLD_TO = 10, 300
NUMBER = r"(-?[0-9.]+)"
FRAME = re.compile(r"WalkerProbe: frame (\d+) time N pace N gait (\d+) at N N N yaw N camera N screen N N "
                   r"ahead N N rider N N N plank N$".replace("N", NUMBER))
EVENT = re.compile(r"WalkerProbe: (jump|apex|landed) frame (\d+) y " + NUMBER + "$")


class Failure(Exception):
    pass


def parse(path):
    frames, events = [], []
    with open(path) as log:
        for line in log:
            line = line.rstrip("\n")
            m = FRAME.match(line)
            if m:
                v = [float(x) for x in m.groups()]
                if int(v[0]) != len(frames):
                    raise Failure("frame %d logged where %d was due" % (v[0], len(frames)))
                frames.append(dict(time=v[1], pace=v[2], gait=int(v[3]), at=v[4:7], yaw=v[7], camera=v[8],
                                   screen=v[9:11], rider=v[13:16], plank=v[16]))
            m = EVENT.match(line)
            if m:
                events.append((m.group(1), int(m.group(2)), float(m.group(3))))
    if len(frames) < 400:
        raise Failure("%d frames logged, 400 expected" % len(frames))
    return frames, events


def angle_gap(a, b):
    return abs((a - b + 180.0) % 360.0 - 180.0)


def discrete_apex(dt, height=0.5, gravity=20.0):
    """The height the walker's steps reach: it moves by its rise speed, then gravity takes a
    step off it, until the speed it starts a frame with is no longer above 0."""
    rise, y = math.sqrt(2 * height * gravity), 0.0
    while rise > 0:
        y += rise * dt
        rise -= gravity * dt
    return y


def check_paces(frames):
    start = next(i for i, f in enumerate(frames) if f["pace"] > 0.01)
    trot = next((i for i, f in enumerate(frames) if f["gait"] == 2), None)
    if trot is None:
        raise Failure("the walker never trotted")
    walking = frames[start:trot]
    if not any(abs(f["pace"] - 2) <= 0.05 for f in walking) or max(f["pace"] for f in walking) > 2.05:
        raise Failure("the walking pace did not settle at 2 within 0.05")
    if any(f["gait"] != 1 for f in walking):
        raise Failure("the walker left the walk before it trotted")
    walked = frames[trot]["time"] - frames[start]["time"]
    if walked < 3 - 0.5 * (frames[1]["time"] - frames[0]["time"]):
        raise Failure("the walker trotted after %.3f s of walking, 3 expected" % walked)
    if not any(abs(f["pace"] - 4) <= 0.05 for f in frames[trot:HOLD_TO]):
        raise Failure("the trotting pace never reached 4 within 0.05")
    return start


def check_jump(frames, events):
    kinds = [e[0] for e in events]
    if kinds != ["jump", "apex", "landed"]:
        raise Failure("jump, apex and landed expected in order, logged: %s" % kinds)
    (_, jumped, y0), (_, apex, y1), (_, landed, _) = events
    if not jumped < apex < landed or jumped < 320:
        raise Failure("the jump's frames %d, %d, %d are out of order" % (jumped, apex, landed))
    dt = (frames[-1]["time"] - frames[0]["time"]) / (len(frames) - 1)
    want = discrete_apex(dt)
    if abs(y1 - y0 - want) > 0.05:
        raise Failure("the apex is %.4f above the jump's start, %.4f expected" % (y1 - y0, want))
    print("apex %.4f above the start (%.4f for steps of %.4f s, 0.5 exactly)" % (y1 - y0, want, dt))


def check_camera(frames, start):
    if angle_gap(frames[0]["camera"], frames[0]["yaw"]) <= 15:
        raise Failure("the camera starts behind the walker: the run shows no trailing")
    settled = frames[start]["time"] + 1
    for i in range(start, HOLD_TO + 1):
        f = frames[i]
        if f["time"] >= settled and angle_gap(f["camera"], f["yaw"]) > 15:
            raise Failure("frame %d: the camera's yaw %.2f is more than 15 degrees off the walker's %.2f"
                          % (i, f["camera"], f["yaw"]))


def check_rider(frames):
    anchor = frames[HOLD_FROM]["rider"]
    for i in range(HOLD_FROM, len(frames)):
        drift = math.dist(frames[i]["rider"], anchor)
        if drift > 0.05:
            raise Failure("frame %d: the rider moved %.4f on the plank" % (i, drift))
    turned = sum(angle_gap(frames[i]["plank"], frames[i - 1]["plank"]) for i in range(1, len(frames)))
    if turned < 90:
        raise Failure("the plank turned %.1f degrees, 90 expected" % turned)


def far_edge(path, column):
    """Rows from the top to the first ground-green pixel of the column."""
    _, _, rows = decode_rows(path)
    for y, row in enumerate(rows):
        r, g, b = row[column][:3]
        if g > r + 20 and g > b + 20:
            return y
    raise Failure("%s shows no ground in column %d" % (path, column))


def check_frames(frames, folder, shared):
    colour = parts_colour(shared)
    a, b = frames[HOLD_FROM], frames[290]
    paths = [os.path.join(folder, "frame-%05d.png" % n) for n in (HOLD_FROM, 290)]
    for f, path in zip((a, b), paths):
        x, y, _ = centre(path, colour)
        if math.dist((x, y), f["screen"]) > 15:
            raise Failure("%s draws the walker at (%.1f, %.1f), the probe saw it at (%.1f, %.1f)"
                          % (path, x, y, f["screen"][0], f["screen"][1]))
    heading = (math.sin(math.radians(a["yaw"])), math.cos(math.radians(a["yaw"])))
    dx, dz = b["at"][0] - a["at"][0], b["at"][2] - a["at"][2]
    along = dx * heading[0] + dz * heading[1]
    if along < 10 or along < 0.99 * math.hypot(dx, dz):
        raise Failure("the walker moved (%.3f, %.3f), not 10 along its heading" % (dx, dz))
    for column in (60, 580):
        before, after = far_edge(paths[0], column), far_edge(paths[1], column)
        if after - before < 30:
            raise Failure("column %d: the ground's far edge moved from row %d to %d, 30 down expected"
                          % (column, before, after))


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    try:
        frames, events = parse(sys.argv[1])
        start = check_paces(frames)
        check_jump(frames, events)
        check_camera(frames, start)
        check_rider(frames)
        check_frames(frames, sys.argv[2], sys.argv[3])
    except (Failure, OSError, KeyError, ValueError) as error:
        print(error)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
