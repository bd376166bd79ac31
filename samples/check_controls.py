#!/usr/bin/env python3
"""check_controls.py FRAME GRADIENT: frame 50 of the UI controls run (640 x 480, rows counted
down from the top) against the controls of samples/MakeUIControlsBundle.cmake after the taps of
samples/UI/ControlsTouches.txt. Exit 0 when every part holds, 1 (with what differs) when not.

- Toggle A's check mark (x 105 to 135, y 75 to 105) is gone: the camera's background shows;
  toggle B's (x 155 to 185) is green.
- The slider's track (x 220 to 420, y 230 to 250) is blue over its first 80 pixels (value 4 of
  0 to 10) and grey after them.
- The picture (x 416 to 544, y 296 to 424) shows the left half of GRADIENT (16 x 16) texel for
  texel: its left column is the gradient's column 0 (u 0) and its right column the gradient's
  column 7 (the last texel before u 0.5), each row the gradient's row of that height.
- The outline: every pixel one pixel outside the picture's edges is black.
Colours hold within 2 in each channel; pixels on an area's edge are left out."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_frame import decode_rows  # noqa: E402

BACKGROUND = (48, 77, 120)
GREEN, BLUE, GREY, BLACK = (0, 255, 0), (0, 0, 255), (128, 128, 128), (0, 0, 0)
TRACK_LEFT, TRACK_RIGHT, TRACK_ROW = 220, 420, 240
LEFT, TOP, SIZE = 416, 296, 128


def near(pixel, colour):
    return all(abs(pixel[c] - colour[c]) <= 2 for c in range(3))


def main():
    width, height, rows = decode_rows(sys.argv[1])
    _, gradient_height, gradient = decode_rows(sys.argv[2])
    if (width, height) != (640, 480):
        print(f"the frame is {width} x {height}, not 640 x 480")
        return 1
    failures = []

    def area(name, x0, y0, x1, y1, colour):
        for y in range(y0 + 1, y1 - 1):
            for x in range(x0 + 1, x1 - 1):
                if not near(rows[y][x], colour):
                    failures.append(f"{name}: ({x}, {y}) is {rows[y][x][:3]}, not {colour}")
                    return

    area("toggle A's check mark", 105, 75, 135, 105, BACKGROUND)
    area("toggle B's check mark", 155, 75, 185, 105, GREEN)
    blue = sum(1 for x in range(TRACK_LEFT, TRACK_RIGHT) if near(rows[TRACK_ROW][x], BLUE))
    if blue != 80:
        failures.append(f"the fill covers {blue} of the track's 200 pixels, not 80")
    area("the fill", TRACK_LEFT, 230, TRACK_LEFT + 80, 250, BLUE)
    area("the track beyond the fill", TRACK_LEFT + 80, 230, TRACK_RIGHT, 250, GREY)
    texels = SIZE // gradient_height
    for y in range(TOP, TOP + SIZE):
        row = gradient[(y - TOP) // texels]
        for x, column in ((LEFT, 0), (LEFT + SIZE - 1, gradient_height // 2 - 1)):
            if not near(rows[y][x], row[column]):
                failures.append(f"the picture: ({x}, {y}) is {rows[y][x][:3]}, not the gradient's "
                                f"{row[column][:3]}")
                break
    for y in range(TOP - 1, TOP + SIZE + 1):
        for x in (LEFT - 1, LEFT + SIZE):
            if not near(rows[y][x], BLACK):
                failures.append(f"the outline: ({x}, {y}) is {rows[y][x][:3]}, not black")
                break
    for x in range(LEFT - 1, LEFT + SIZE + 1):
        for y in (TOP - 1, TOP + SIZE):
            if not near(rows[y][x], BLACK):
                failures.append(f"the outline: ({x}, {y}) is {rows[y][x][:3]}, not black")
                break
    if failures:
        print("\n".join(failures[:10]))
        return 1
    print("the check marks, the fill at 40 %, the picture's gradient columns and its outline hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
