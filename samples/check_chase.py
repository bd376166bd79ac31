#!/usr/bin/env python3
"""check_chase.py LOG: the chase probe's lines of a player run in the level0 arena.

Checks: at the first line the chaser is at least 14 m from the target and the straight line
between them crosses the wall; "Chase: caught" within 12 s of game time from the start and
before the target jumped, and again within 12 s after the jump; every chaser position on the
floor, outside the wall's footprint grown by 0.35 m, with y within 0.05 of 0.1; wherever two
consecutive positions cross z = 0, x beyond a wall end; in at least 80 % of the lines where the
chaser moved more than 0.2 m, its yaw within 0.35 rad of that move's direction. Exit 0 when all
hold, 1 with what failed."""
import math
import re
import sys

# The arena: floor x -72..-48, z -12..12; the wall x -66..-54, z -0.25..0.25.
FLOOR = (-72.0, -48.0, -12.0, 12.0)
WALL = (-66.0, -54.0, -0.25, 0.25)
GROWN = 0.35
# The baked surface stands one cell (0.1 m) above the floor's top at y = 0, and an agent with no
# base offset stands on it.
SURFACE_Y = 0.1
LINE = re.compile(r"Chase: t (\S+) chaser (\S+) (\S+) (\S+) yaw (\S+) target (\S+) (\S+) distance (\S+) path (\d)")


def segment_crosses_wall(x0, z0, x1, z1):
    """Whether the segment crosses z = 0 between the wall's ends."""
    if (z0 > 0) == (z1 > 0):
        return False
    x = x0 + z0 / (z0 - z1) * (x1 - x0)
    return WALL[0] <= x <= WALL[1]


def main():
    text = open(sys.argv[1]).read()
    samples = [tuple(float(v) for v in m.groups()) for m in LINE.finditer(text)]
    caught = [float(m.group(1)) for m in re.finditer(r"Chase: caught at (\S+)", text)]
    jumped = [float(m.group(1)) for m in re.finditer(r"Chase: target jumped at (\S+)", text)]
    failures = []
    if not samples:
        print("no chase lines")
        return 1
    t0, x, y, z, yaw, tx, tz, distance, _ = samples[0]
    if distance < 14:
        failures.append("at the start the chaser is %.3f m from the target" % distance)
    if not segment_crosses_wall(x, z, tx, tz):
        failures.append("at the start the line to the target does not cross the wall")
    if len(jumped) != 1:
        failures.append("%d jumps logged, one expected" % len(jumped))
    else:
        jump = jumped[0]
        before = [c for c in caught if c < jump]
        after = [c for c in caught if c >= jump]
        if not before or before[0] - t0 > 12:
            failures.append("not caught within 12 s of the start before the jump (%s)" % caught)
        if not after or after[0] - jump > 12:
            failures.append("not caught within 12 s after the jump at %.3f (%s)" % (jump, caught))
    moved = turned = 0
    for i, (t, x, y, z, yaw, tx, tz, distance, path) in enumerate(samples):
        if not (FLOOR[0] <= x <= FLOOR[1] and FLOOR[2] <= z <= FLOOR[3]):
            failures.append("t %.3f: the chaser at (%.3f, %.3f) is off the floor" % (t, x, z))
        if WALL[0] - GROWN < x < WALL[1] + GROWN and WALL[2] - GROWN < z < WALL[3] + GROWN:
            failures.append("t %.3f: the chaser at (%.3f, %.3f) is in the wall" % (t, x, z))
        if abs(y - SURFACE_Y) > 0.05:
            failures.append("t %.3f: the chaser's height is %.3f" % (t, y))
        if i == 0:
            continue
        px, pz = samples[i - 1][1], samples[i - 1][3]
        if segment_crosses_wall(px, pz, x, z):
            failures.append("t %.3f: the chaser crossed z = 0 through the wall, (%.3f, %.3f) to (%.3f, %.3f)"
                            % (t, px, pz, x, z))
        dx, dz = x - px, z - pz
        if math.hypot(dx, dz) > 0.2:
            moved += 1
            direction = math.atan2(dx, dz)
            difference = (math.radians(yaw) - direction + math.pi) % (2 * math.pi) - math.pi
            if abs(difference) <= 0.35:
                turned += 1
    if moved == 0 or turned < 0.8 * moved:
        failures.append("the yaw followed the move in %d of %d moving lines" % (turned, moved))
    print("%d lines, caught at %s, jumped at %s, yaw along the move in %d of %d moving lines"
          % (len(samples), caught, jumped, turned, moved))
    for f in failures[:20]:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
