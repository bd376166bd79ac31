#!/usr/bin/env python3
"""check_animator_rig.py LOG DUMP: the Animated Rig's run. LOG holds the AnimatorProbe and
StateLogger lines of a 120-frame run with touches at frames 20 and 80; DUMP the frames it
dumped. Idle holds the green Body at x 0 until the first touch; then Move slides it by each
frame's delta time (1.5 units a clip loop) until the second touch brings Idle back; and in the
pictures the body's centroid follows its logged x through the level's camera. Exit 0 when all
of that holds, 1 (with the first fault) when not."""
import math
import os
import re
import sys

import check_frame

FIRST_TOUCH, SECOND_TOUCH = 20, 80
LOOP = 1.5
GREEN = (0, 255, 0)
RIG = (-3.0, 1.8, 0.0)
CAMERA_Z, FOV, WIDTH, HEIGHT = -5.0, 60.0, 640, 480


def project(x, y, z):
    """Pixel centre coordinates counted from the top left corner."""
    focal = (HEIGHT / 2) / math.tan(math.radians(FOV / 2))
    depth = z - CAMERA_Z
    return WIDTH / 2 + focal * x / depth, HEIGHT / 2 - focal * y / depth


def read_log(path):
    poses, moving, states = {}, [], []
    for line in open(path):
        m = re.match(r"AnimatorProbe: frame (\d+) dt (\S+) body x (\S+)$", line.strip())
        if m:
            poses[int(m.group(1))] = (float(m.group(2)), float(m.group(3)))
            continue
        m = re.match(r"AnimatorProbe: frame (\d+) Moving (true|false)$", line.strip())
        if m:
            moving.append((int(m.group(1)), m.group(2) == "true"))
            continue
        m = re.match(r"StateLogger: (enter|exit) (\w+) frame (\d+)$", line.strip())
        if m:
            states.append((m.group(1), m.group(2), int(m.group(3))))
    return poses, moving, states


def check_log(poses, moving, states):
    if moving != [(FIRST_TOUCH, True), (SECOND_TOUCH, False)]:
        return f"Moving flips {moving}, expected true at {FIRST_TOUCH} and false at {SECOND_TOUCH}"
    early = [s for s in states if s[2] < FIRST_TOUCH]
    if early != [("enter", "Idle", early[0][2] if early else -1)]:
        return f"before the first touch the states logged {early}, expected one enter Idle"
    for touch, left, entered in ((FIRST_TOUCH, "Idle", "Move"), (SECOND_TOUCH, "Move", "Idle")):
        at = [s[:2] for s in states if s[2] == touch]
        if at != [("exit", left), ("enter", entered)]:
            return f"frame {touch}: the states logged {at}, expected exit {left} then enter {entered}"
    if sorted(poses) != list(range(len(poses))) or len(poses) < SECOND_TOUCH + 10:
        return f"the probe logged frames {sorted(poses)[:3]}... ({len(poses)} of them)"
    for f in range(FIRST_TOUCH):
        if poses[f][1] != 0.0:
            return f"frame {f}: body x {poses[f][1]} before the touch"
    for f in range(FIRST_TOUCH + 1, SECOND_TOUCH):
        dt, x = poses[f]
        step = x - poses[f - 1][1]
        if abs(step - dt) > 1e-4 and abs(step + LOOP - dt) > 1e-4:
            return f"frame {f}: body x {x} after {poses[f - 1][1]}, a step of {step} for dt {dt}"
    for f in range(SECOND_TOUCH, len(poses)):
        if poses[f][1] != 0.0:
            return f"frame {f}: body x {poses[f][1]} after the second touch"
    return None


def check_pictures(poses, dump):
    frames = sorted(set(range(14, 96, 4)) | {25, 40})
    centres = {}
    for k in frames:
        count, x, y = check_frame.centroid(os.path.join(dump, f"frame-{k:05d}.png"), GREEN)
        if not count:
            return f"dumped frame {k} shows no green"
        centres[k] = (x, y)
    if centres[40][0] - centres[25][0] < 15:
        return f"the body's centroid moves from {centres[25][0]:.1f} to {centres[40][0]:.1f} between frames 25 and 40"
    faults = []
    for offset in range(-3, 4):
        worst = 0.0
        for k, (cx, cy) in centres.items():
            if k + offset not in poses:
                worst = math.inf
                break
            px, py = project(RIG[0] + poses[k + offset][1], RIG[1], RIG[2])
            worst = max(worst, abs(cx - px), abs(cy - py))
        if worst <= 2:
            print(f"dumped frame k shows probe frame k{offset:+d}: centroids within {worst:.2f} pixels")
            return None
        faults.append(f"{offset:+d}: {worst:.2f}")
    return "no fixed frame offset puts every centroid within 2 pixels (worst per offset " + ", ".join(faults) + ")"


def main():
    poses, moving, states = read_log(sys.argv[1])
    fault = check_log(poses, moving, states) or check_pictures(poses, sys.argv[2])
    if fault:
        print(fault)
        return 1
    print(f"{len(poses)} frames: Idle, Move from frame {FIRST_TOUCH}, Idle again from frame {SECOND_TOUCH}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
