#!/usr/bin/env python3
"""check_game_frame.py FRAME LEVEL_JSON SHARED_JSON: the PNG a player run dumped of the game's
first level shows, where level0's camera sees them, the build root's material colour at the
root's projected centre, the camera's clear (sky) colour on the top row nearest each top corner
that the level's overlay interface leaves free, and the water's material colour on the water
plane in front of the ground, at the first point that the interface leaves free. The level and
its shared assets are given as `orvex-data dump --json` read them. Exit 0 when all hold (each
channel within 2), 1 with what differs."""
import json
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from check_frame import decode_rows  # noqa: E402


def load(path):
    with open(path) as source:
        data = json.load(source)
    return data, {o["localID"]: o for o in data["objects"]}


def fields(objects, pptr):
    return objects[pptr["m_PathID"]]["fields"]


def game_object(objects, name):
    for o in objects.values():
        f = o["fields"]
        if isinstance(f, dict) and "m_Component" in f and f.get("m_Name") == name:
            return o
    raise ValueError(f"level0 has no game object named {name!r}")


def items(value):
    """An array's elements: the dump writes an array as {"Array": [...]}."""
    return value["Array"] if isinstance(value, dict) and "Array" in value else value


def component(objects, owner, key):
    """The first component of the game object with the field key."""
    for entry in items(owner["fields"]["m_Component"]):
        pptr = entry["second"] if "second" in entry else entry
        f = fields(objects, pptr)
        if key in f:
            return f
    raise ValueError(f"{owner['fields']['m_Name']} has no component with {key}")


def rotate(q, v):
    x, y, z, w = q
    # v + 2 w (q × v) + 2 q × (q × v)
    cx, cy, cz = y * v[2] - z * v[1], z * v[0] - x * v[2], x * v[1] - y * v[0]
    ccx, ccy, ccz = y * cz - z * cy, z * cx - x * cz, x * cy - y * cx
    return (v[0] + 2 * (w * cx + ccx), v[1] + 2 * (w * cy + ccy), v[2] + 2 * (w * cz + ccz))


def multiply(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz)


def world(objects, transform):
    """World position and rotation of a Transform's fields, through its parents (no scale)."""
    p = transform["m_LocalPosition"]
    r = transform["m_LocalRotation"]
    position, rotation = (p["x"], p["y"], p["z"]), (r["x"], r["y"], r["z"], r["w"])
    father = transform["m_Father"]
    if father["m_PathID"] == 0:
        return position, rotation
    parent_position, parent_rotation = world(objects, fields(objects, father))
    moved = rotate(parent_rotation, position)
    return (tuple(a + b for a, b in zip(parent_position, moved)), multiply(parent_rotation, rotation))


def material_colour(shared, material_pptr):
    """The _Color of a material of the shared assets, as bytes."""
    def search(value):
        if isinstance(value, dict):
            first = value.get("first")
            if (first == "_Color" or (isinstance(first, dict) and first.get("name") == "_Color")) and \
                    isinstance(value.get("second"), dict):
                return value["second"]
            for item in value.values():
                found = search(item)
                if found:
                    return found
        elif isinstance(value, list):
            for item in value:
                found = search(item)
                if found:
                    return found
        return None
    colour = search(fields(shared, material_pptr))
    if not colour:
        raise ValueError("the material has no _Color")
    return tuple(round(colour[c] * 255) for c in "rgb")


CANVAS_RENDERER = 222
CANVAS = 223


def owner_components(objects, owner):
    for entry in items(owner["fields"]["m_Component"]):
        pptr = entry["second"] if "second" in entry else entry
        yield objects[pptr["m_PathID"]]


def active_in_hierarchy(objects, transform):
    while True:
        if not objects[transform["m_GameObject"]["m_PathID"]]["fields"].get("m_IsActive"):
            return False
        father = transform.get("m_Father", {"m_PathID": 0})
        if father["m_PathID"] == 0:
            return True
        transform = fields(objects, father)


def overlay_rects(objects, width, height):
    """The screen rectangles (x0, y0, x1, y1: pixels from the top left, the ends excluded) of the
    graphics on the level's overlay canvases whose objects are active in the data, placed by
    their RectPlacement (anchors, pivot, size and position within the parent's rectangle; a
    graphic without one covers its parent's)."""
    rects = {}

    def placement(transform_object):
        owner = objects[transform_object["fields"]["m_GameObject"]["m_PathID"]]
        for c in owner_components(objects, owner):
            if isinstance(c["fields"], dict) and "anchorMin" in c["fields"] and "size" in c["fields"]:
                return c["fields"]
        return None

    def rect(transform_object):
        """Bottom-up (x0, y0, x1, y1) of a RectTransform under an overlay canvas, or None."""
        key = transform_object["localID"]
        if key in rects:
            return rects[key]
        f = transform_object["fields"]
        owner = objects[f["m_GameObject"]["m_PathID"]]
        father = f.get("m_Father", {"m_PathID": 0})
        result = None
        if father["m_PathID"] == 0:
            if any(c["classID"] == CANVAS and c["fields"].get("m_RenderMode") == 0
                   for c in owner_components(objects, owner)):
                result = (0.0, 0.0, float(width), float(height))
        else:
            parent = rect(objects[father["m_PathID"]])
            place = placement(transform_object)
            if parent is None or place is None:
                result = parent
            else:
                x0, y0, x1, y1 = parent
                corners = []
                for axis, low, high in (("x", x0, x1), ("y", y0, y1)):
                    a_min = low + place["anchorMin"][axis] * (high - low)
                    a_max = low + place["anchorMax"][axis] * (high - low)
                    size = a_max - a_min + place["size"][axis]
                    at = a_min + (a_max - a_min) * place["pivot"][axis] + place["position"][axis]
                    corners.append((at - place["pivot"][axis] * size, at + (1 - place["pivot"][axis]) * size))
                result = (corners[0][0], corners[1][0], corners[0][1], corners[1][1])
        rects[key] = result
        return result

    found = []
    for o in objects.values():
        f = o["fields"]
        if not (isinstance(f, dict) and "m_Component" in f):
            continue
        components = list(owner_components(objects, o))
        if not any(c["classID"] == CANVAS_RENDERER for c in components):
            continue
        transform = next(c for c in components if "m_LocalRotation" in c["fields"])
        if not active_in_hierarchy(objects, transform["fields"]):
            continue
        r = rect(transform)
        if r is not None:
            x0, y0, x1, y1 = r
            found.append((x0, height - y1, x1, height - y0))
    return found


def covered(rects, point):
    """Whether the pixel's centre lies in one of the rectangles."""
    x, y = point[0] + 0.5, point[1] + 0.5
    return any(x0 <= x < x1 and y0 <= y < y1 for x0, y0, x1, y1 in rects)


def main():
    frame_path, level_path, shared_path = sys.argv[1:4]
    width, height, rows = decode_rows(frame_path)
    level, objects = load(level_path)
    _, shared = load(shared_path)

    camera_object = game_object(objects, "RigCamera")
    camera = component(objects, camera_object, "field of view")
    eye, eye_rotation = world(objects, component(objects, camera_object, "m_LocalRotation"))
    inverse = (-eye_rotation[0], -eye_rotation[1], -eye_rotation[2], eye_rotation[3])
    tan_half = math.tan(math.radians(camera["field of view"]) / 2)
    aspect = width / height

    def project(point):
        v = rotate(inverse, tuple(a - b for a, b in zip(point, eye)))
        if v[2] <= camera["near clip plane"]:
            raise ValueError(f"{point} is behind the camera")
        x = v[0] / v[2] / (tan_half * aspect)
        y = v[1] / v[2] / tan_half
        return int((x + 1) / 2 * width), int((1 - y) / 2 * height)

    externals = {e["fileID"]: e["path"] for e in level["externals"]}

    def renderer_colour(owner):
        renderer = component(objects, owner, "m_Materials")
        material = items(renderer["m_Materials"])[0]
        if externals.get(material["m_FileID"]) != "sharedassets0.assets":
            raise ValueError(f"{owner['fields']['m_Name']}'s material is not in sharedassets0.assets")
        return material_colour(shared, material)

    root = game_object(objects, "Root")
    root_position, _ = world(objects, component(objects, root, "m_LocalRotation"))
    water = game_object(objects, "Water")
    water_position, _ = world(objects, component(objects, water, "m_LocalRotation"))
    ground = game_object(objects, "Ground")
    ground_position, _ = world(objects, component(objects, ground, "m_LocalRotation"))
    interface = overlay_rects(objects, width, height)
    # On the water a third of the way from below the camera to the ground's centre, in front of
    # the ground's near edge, or nearer the camera where the interface covers that.
    for share in (3, 4, 5, 6, 8):
        water_point = project((eye[0], water_position[1], eye[2] + (ground_position[2] - eye[2]) / share))
        if not covered(interface, water_point):
            break
    sky = tuple(round(camera["m_BackGroundColor"][c] * 255) for c in "rgb")
    left = next(((x, 0) for x in range(width) if not covered(interface, (x, 0))), None)
    right = next(((x, 0) for x in reversed(range(width)) if not covered(interface, (x, 0))), None)
    if left is None or left[0] > width // 4 or right[0] < width * 3 // 4:
        print(f"{frame_path}: the interface covers the top row's corners")
        return 1
    wanted = [("the root", project(root_position), renderer_colour(root)), ("the sky", left, sky),
              ("the sky", right, sky), ("the water", water_point, renderer_colour(water))]
    for what, point, _ in wanted:
        if covered(interface, point):
            print(f"{frame_path}: the interface covers {what} at {point}")
            return 1
    for what, (x, y), colour in wanted:
        if not (0 <= x < width and 0 <= y < height):
            print(f"{frame_path}: {what} projects to ({x}, {y}), outside the frame")
            return 1
        pixel = rows[y][x][:3]
        if any(abs(a - b) > 2 for a, b in zip(pixel, colour)):
            print(f"{frame_path}: {what} at ({x}, {y}) is {pixel}, expected {colour}")
            return 1
        print(f"{frame_path}: {what} at ({x}, {y}) is {pixel}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
