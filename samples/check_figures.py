#!/usr/bin/env python3
"""check_figures.py LOG DUMP: the humanoid figures' run. LOG holds the FigureProbe lines of a
headless run of the level-zero bundle, DUMP the frames it dumped. Each figure hears
OnAnimatorIK for layer 0 once a frame, before its frame line; its root moves along z by each
frame's delta time times its hips' height (root motion scaled by the human scale); its right
hand rises above its frame-0 height towards mid-cycle and stands where it stood one cycle
earlier. In the pictures every pure blue pixel lies in the lower-right quarter, and fewer of
them show as the figures walk away. Exit 0 when all of that holds, 1 (with the first fault)
when not."""
import os
import re
import sys

import check_frame

FIGURES = {"SampleFigure": 1.0, "SmallFigure": 0.5}
START_Z = 2.0
BLUE = (0, 0, 255)


def read_log(path):
    """Per figure: the frames (dt, root z, hand y) and, per frame, the IK layers heard before it."""
    frames = {name: [] for name in FIGURES}
    heard = {name: [[]] for name in FIGURES}
    for line in open(path):
        line = line.strip()
        m = re.match(r"FigureProbe: (\w+) frame (\d+) dt (\S+) root z (\S+) hand y (\S+)$", line)
        if m and m.group(1) in FIGURES:
            name = m.group(1)
            if int(m.group(2)) != len(frames[name]):
                raise ValueError(f"{name} logs frame {m.group(2)} after {len(frames[name])} frames")
            frames[name].append(tuple(float(m.group(k)) for k in (3, 4, 5)))
            heard[name].append([])
            continue
        m = re.match(r"FigureProbe: (\w+) OnAnimatorIK layer (\d+)$", line)
        if m and m.group(1) in FIGURES:
            heard[m.group(1)][-1].append(int(m.group(2)))
    return frames, heard


def check_figure(name, scale, frames, heard):
    if len(frames) < 60:
        return f"{name} logged {len(frames)} frames"
    for f in range(len(frames)):
        if heard[f] != [0]:
            return f"{name} frame {f}: OnAnimatorIK for the layers {heard[f]}, expected [0]"
    times, z = [], START_Z
    for f, (dt, root, _) in enumerate(frames):
        if abs(root - z - dt * scale) > 1e-3:
            return f"{name} frame {f}: root z {root} after {z}, expected a step of {dt * scale} for dt {dt}"
        z = root
        times.append((times[-1] if times else 0.0) + dt)
    hands = [hand for _, _, hand in frames]
    middle = min(range(len(frames)), key=lambda f: abs(times[f] - 0.5))
    if hands[middle] < hands[0] + 0.05 * scale:
        return f"{name}: the right hand stands at {hands[middle]} at mid-cycle (frame {middle}), {hands[0]} at frame 0"
    pairs = [(f, g) for f in range(len(frames)) for g in range(f + 1, len(frames)) if abs(times[g] - times[f] - 1) < 1e-4]
    if not pairs:
        return f"{name}: no two frames lie one cycle apart"
    for f, g in pairs:
        if abs(hands[g] - hands[f]) > 1e-3:
            return f"{name}: the right hand at frame {g} stands at {hands[g]}, one cycle after {hands[f]} (frame {f})"
    return None


def blue_pixels(path):
    width, height, rows = check_frame.decode_rows(path)
    points = [(x, y) for y, row in enumerate(rows) for x, pixel in enumerate(row) if pixel[:3] == BLUE]
    return width, height, points


def check_pictures(dump, count):
    falling = []
    for k in range(0, count, 15):
        width, height, points = blue_pixels(os.path.join(dump, f"frame-{k:05d}.png"))
        if not points:
            return f"dumped frame {k} shows no blue"
        outside = [p for p in points if p[0] < width / 2 or p[1] < height / 2]
        if outside:
            return f"dumped frame {k}: {len(outside)} blue pixels outside the lower-right quarter, first at {outside[0]}"
        # A cycle is about 30 frames: these show the arms alike.
        if k % 30 == 0:
            falling.append(len(points))
    if len(falling) < 2 or any(b >= a for a, b in zip(falling, falling[1:])):
        return f"the blue pixels of every 30th frame do not fall: {falling}"
    print(f"blue pixels every 30 frames: {falling}")
    return None


def main():
    frames, heard = read_log(sys.argv[1])
    for name, scale in FIGURES.items():
        fault = check_figure(name, scale, frames[name], heard[name])
        if fault:
            print(fault)
            return 1
    fault = check_pictures(sys.argv[2], min(len(f) for f in frames.values()))
    if fault:
        print(fault)
        return 1
    print(f"{len(frames['SampleFigure'])} frames: both figures walk by their scale, raise and lower the right hand, "
          "and hear OnAnimatorIK for layer 0 each frame")
    return 0


if __name__ == "__main__":
    sys.exit(main())
