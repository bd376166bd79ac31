#!/usr/bin/env python3
"""check_water_mirror.py FRAME LEVEL_JSON SHARED_JSON [--absent]: in a PNG a player run dumped of
the game's first level, the pillar's top mirrored in the water plane is seen in the water: the
3 x 3 pixels around where level0's camera projects the mirror image of the centre of the
pillar's top (its mesh's bounds above its position, mirrored in the plane through the water
object's position along its up) are red-dominant, red above green and blue by 0.15. With
--absent none of them may be (the water draws no mirror image). The level and its shared assets
are given as `orvex-data dump --json` read them. Exit 0 when it holds, 1 with what differs."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from check_frame import decode_rows  # noqa: E402
from check_game_frame import component, fields, game_object, load, rotate, world  # noqa: E402


def main():
    frame_path, level_path, shared_path = sys.argv[1:4]
    absent = "--absent" in sys.argv[4:]
    width, height, rows = decode_rows(frame_path)
    _, objects = load(level_path)
    _, shared = load(shared_path)

    camera_object = game_object(objects, "RigCamera")
    camera = component(objects, camera_object, "field of view")
    eye, eye_rotation = world(objects, component(objects, camera_object, "m_LocalRotation"))
    inverse = (-eye_rotation[0], -eye_rotation[1], -eye_rotation[2], eye_rotation[3])
    tan_half = math.tan(math.radians(camera["field of view"]) / 2)

    water_position, water_rotation = world(objects, component(objects, game_object(objects, "Water"),
                                                              "m_LocalRotation"))
    normal = rotate(water_rotation, (0, 1, 0))
    pillar = game_object(objects, "Pillar")
    position, rotation = world(objects, component(objects, pillar, "m_LocalRotation"))
    mesh_pptr = component(objects, pillar, "m_Mesh")["m_Mesh"]
    bounds = fields(shared, mesh_pptr)["m_LocalAABB"]
    centre = rotate(rotation, (bounds["m_Center"]["x"], bounds["m_Center"]["y"] + bounds["m_Extent"]["y"],
                               bounds["m_Center"]["z"]))
    top = tuple(a + b for a, b in zip(position, centre))
    # Mirrored in the plane through the water's position with the water's up as normal.
    distance = sum((a - b) * n for a, b, n in zip(top, water_position, normal))
    mirrored = tuple(a - 2 * distance * n for a, n in zip(top, normal))

    v = rotate(inverse, tuple(a - b for a, b in zip(mirrored, eye)))
    if v[2] <= camera["near clip plane"]:
        print(f"{frame_path}: the pillar's mirrored top is behind the camera")
        return 1
    x = int((v[0] / v[2] / (tan_half * width / height) + 1) / 2 * width)
    y = int((1 - v[1] / v[2] / tan_half) / 2 * height)
    if not (1 <= x < width - 1 and 1 <= y < height - 1):
        print(f"{frame_path}: the pillar's mirrored top projects to ({x}, {y}), outside the frame")
        return 1
    red = 0
    for j in range(y - 1, y + 2):
        for i in range(x - 1, x + 2):
            r, g, b = (c / 255 for c in rows[j][i][:3])
            red += 1 if r - g > 0.15 and r - b > 0.15 else 0
    print(f"{frame_path}: the pillar's mirrored top at ({x}, {y}) is {tuple(rows[y][x][:3])}, "
          f"{red} of 9 pixels red-dominant")
    if absent and red:
        print(f"{frame_path}: the water shows a mirror image of the pillar")
        return 1
    if not absent and red != 9:
        print(f"{frame_path}: the water does not show the pillar's mirror image")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
