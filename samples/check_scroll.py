#!/usr/bin/env python3
"""check_scroll.py LOG FRAMES_DIR: the UI scroll run's probe lines ("ScrollProbe: <frame> <y>",
the content's anchored y, resting at -200 with its top at the view's top) against the touches
of samples/UI/ScrollTouches.txt. Exit 0 when the motion and the frames hold, 1 (with what
differs) when not.

- The first drag (begun at frame 11, the pointer 10 points up per frame to frame 20) moves the
  content by the pointer's step, within 1 point, in every frame after the one it begins in.
- After its release (frame 21) the content glides on by positive, non-growing steps and stops
  within 2 s (120 frames at the device's 60 Hz).
- The second drag pulls the content past the top: the overshoot stays below 200; released at
  frame 150, the content is back at the top within 0.5 point by 1 s later.
- In frames where it rests, each boundary between the red and blue items lies at the row the
  logged y puts it, within 1 pixel."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_frame import decode_rows  # noqa: E402

REST = -200.0
VIEW_TOP_ROW = 140  # window rows counted down from the top of the 640 x 480 frame
ITEM = 60
RED, BLUE = (255, 0, 0), (0, 0, 255)


def fail(message):
    print(message)
    sys.exit(1)


def boundaries_hold(path, y):
    _, height, rows = decode_rows(path)
    shift = y - REST  # the content moves up by this on the screen
    for k in range(1, 10):
        row = VIEW_TOP_ROW + ITEM * k - shift
        above, below = int(row) - 2, int(row) + 2
        if above < 0 or below >= height:
            continue
        want_above, want_below = (RED, BLUE) if k % 2 else (BLUE, RED)
        got_above, got_below = rows[above][320][:3], rows[below][320][:3]
        if got_above != want_above or got_below != want_below:
            fail(f"{path}: the boundary {k} is not at row {row:.2f}: {got_above} above, {got_below} below")


def main():
    log, frames_dir = sys.argv[1], sys.argv[2]
    ys = {}
    for m in re.finditer(r"ScrollProbe: (\d+) (-?[0-9.]+)", open(log).read()):
        ys[int(m.group(1))] = float(m.group(2))
    if len(ys) < 240:
        fail(f"the probe logged {len(ys)} frames, not 240")
    if any(ys[f] != REST for f in range(0, 11)):
        fail("the content moved before the first touch")
    for f in range(12, 21):
        if abs((ys[f] - ys[f - 1]) - 10) > 1:
            fail(f"frame {f}: the content stepped {ys[f] - ys[f - 1]:.3f}, the pointer 10")
    steps = [ys[f] - ys[f - 1] for f in range(22, 150)]
    stop = next((i for i, s in enumerate(steps) if s == 0), None)
    if stop is None or stop == 0:
        fail("the content did not glide on after the release, or never stopped")
    if any(s <= 0 for s in steps[:stop]) or any(b > a + 1e-3 for a, b in zip(steps[:stop], steps[1:stop])):
        fail(f"the glide's steps do not decay: {steps[:stop]}")
    if stop > 120:
        fail(f"the glide stopped {stop} frames after the release, over 2 s")
    if any(s != 0 for s in steps[stop:121 - 22]):
        fail("the content moved again before the second touch")
    overshoot = REST - min(ys[f] for f in range(121, 151))
    if not 0 < overshoot < 200:
        fail(f"the overshoot past the top is {overshoot:.3f}")
    if abs(ys[210] - REST) > 0.5:
        fail(f"1 s after the release the content is at {ys[210]:.3f}, not back at the top")
    for f in (5, 115, 140, 235):
        boundaries_hold(os.path.join(frames_dir, f"frame-{f:05d}.png"), ys[f])
    print(f"glide stopped {stop} frames after the release; overshoot {overshoot:.3f}")


if __name__ == "__main__":
    main()
