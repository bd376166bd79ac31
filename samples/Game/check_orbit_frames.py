#!/usr/bin/env python3
"""check_orbit_frames.py LEVEL_JSON SHARED_JSON FRAME_A POSE_A FRAME_B POSE_B: in each PNG a
player run dumped of the game's first level, the build root (its material's colour) is seen
where the camera rig of level0, turned to the pose its probe logged for that frame ("pitch P yaw
Y zoom Z"), projects the root's box (its collider's, which its mesh matches): the centroid of
the root-coloured pixels lies within 2 pixels of the centroid of the pixels inside the projected
box that the level's overlay interface leaves free, and every root-coloured pixel lies within 2
pixels of the projected box. The two frames must differ. Exit 0 when all hold, 1 with what
differs. The level and its shared assets are given as `orvex-data dump --json` read them."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from check_frame import decode_rows  # noqa: E402
from check_game_frame import (component, covered, game_object, items, load, material_colour,  # noqa: E402
                              multiply, overlay_rects, rotate, world)


def euler(pitch, yaw):
    """The rotation of Euler angles (pitch, yaw, 0) in degrees: about y after about x."""
    p, y = math.radians(pitch) / 2, math.radians(yaw) / 2
    return multiply((0, math.sin(y), 0, math.cos(y)), (math.sin(p), 0, 0, math.cos(p)))


def hull(points):
    """The convex hull of 2D points, counter-clockwise (monotone chain)."""
    points = sorted(set(points))

    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])
    lower, upper = [], []
    for p in points:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], p) <= 0:
            lower.pop()
        lower.append(p)
    for p in reversed(points):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], p) <= 0:
            upper.pop()
        upper.append(p)
    return lower[:-1] + upper[:-1]


def distance_outside(polygon, x, y):
    """0 inside the convex polygon, else the largest distance past one of its edges."""
    edges = list(zip(polygon, polygon[1:] + polygon[:1]))
    turn = 1 if sum(ax * by - bx * ay for (ax, ay), (bx, by) in edges) > 0 else -1
    worst = 0.0
    for (ax, ay), (bx, by) in edges:
        past = turn * ((by - ay) * (x - ax) - (bx - ax) * (y - ay)) / math.hypot(bx - ax, by - ay)
        worst = max(worst, past)
    return worst


def main():
    level_path, shared_path = sys.argv[1:3]
    shots = [(sys.argv[3], sys.argv[4]), (sys.argv[5], sys.argv[6])]
    level, objects = load(level_path)
    _, shared = load(shared_path)
    root = game_object(objects, "Root")
    root_position, _ = world(objects, component(objects, root, "m_LocalRotation"))
    renderer = component(objects, root, "m_Materials")
    colour = material_colour(shared, items(renderer["m_Materials"])[0])
    box = component(objects, root, "m_Size")
    corners = [tuple(root_position[i] + box["m_Center"][a] + sign[i] * box["m_Size"][a] / 2
                     for i, a in enumerate("xyz"))
               for sign in [(sx, sy, sz) for sx in (-1, 1) for sy in (-1, 1) for sz in (-1, 1)]]
    rig = component(objects, game_object(objects, "Camera Rig"), "turnSpeed")
    camera_object = game_object(objects, "RigCamera")
    camera = component(objects, camera_object, "field of view")
    r = component(objects, camera_object, "m_LocalRotation")["m_LocalRotation"]
    local_rotation = (r["x"], r["y"], r["z"], r["w"])

    pictures = []
    for frame_path, pose in shots:
        words = pose.split()
        pitch, yaw, zoom = float(words[1]), float(words[3]), float(words[5])
        rig_rotation = euler(pitch, yaw)
        offset = rotate(rig_rotation, (rig["childX"], rig["childY"], zoom))
        eye = tuple(a + b for a, b in zip(root_position, offset))
        eye_rotation = multiply(rig_rotation, local_rotation)
        width, height, rows = decode_rows(frame_path)
        inverse = (-eye_rotation[0], -eye_rotation[1], -eye_rotation[2], eye_rotation[3])
        tan_half = math.tan(math.radians(camera["field of view"]) / 2)

        def project(point):
            v = rotate(inverse, tuple(a - b for a, b in zip(point, eye)))
            return ((v[0] / v[2] / (tan_half * width / height) + 1) / 2 * width,
                    (1 - v[1] / v[2] / tan_half) / 2 * height)
        outline = hull([project(c) for c in corners])
        interface = overlay_rects(objects, width, height)
        left, right = int(min(p[0] for p in outline)), int(max(p[0] for p in outline)) + 1
        top, bottom = int(min(p[1] for p in outline)), int(max(p[1] for p in outline)) + 1
        free = [(i, j) for j in range(max(top, 0), min(bottom, height))
                for i in range(max(left, 0), min(right, width)) if distance_outside(outline, i + 0.5, j + 0.5) == 0 and not covered(interface, (i, j))]
        if not free:
            print(f"{frame_path}: the interface covers all of the root's box")
            return 1
        x = sum(i + 0.5 for i, _ in free) / len(free)
        y = sum(j + 0.5 for _, j in free) / len(free)
        hits = [(i, j) for j, row in enumerate(rows) for i, pixel in enumerate(row)
                if all(abs(a - b) <= 2 for a, b in zip(pixel[:3], colour))]
        if not hits:
            print(f"{frame_path}: no pixel of the root's colour {colour}")
            return 1
        cx = sum(i + 0.5 for i, _ in hits) / len(hits)
        cy = sum(j + 0.5 for _, j in hits) / len(hits)
        print(f"{frame_path}: {pose}: the root's free pixels centre at ({x:.1f}, {y:.1f}), "
              f"seen at ({cx:.1f}, {cy:.1f})")
        if abs(cx - x) > 2 or abs(cy - y) > 2:
            print(f"{frame_path}: the root is more than 2 pixels from where the pose projects it")
            return 1
        stray = [(i, j) for i, j in hits if distance_outside(outline, i + 0.5, j + 0.5) > 2]
        if stray:
            print(f"{frame_path}: {len(stray)} root-coloured pixels lie outside the projected box, "
                  f"first {stray[0]}")
            return 1
        pictures.append(rows)
    if pictures[0] == pictures[1]:
        print("the two frames are alike")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
