#!/usr/bin/env python3
"""check_environment_run.py LOG LEVEL_JSON: the EnvironmentProbe's lines of a five-frame run of
the game's first level (LOG, the player's output) against the level (`orvex-data dump --json`
of level0). Frame 0 sees the render settings' fog as the level stores it, the water's own
angles and the UnderwaterFog's above tint; frame 1, with the water raised over the camera, the
UnderwaterFog's under fog colour and density, its under angles and under tint; frame 2, with the
camera exactly at the water's height, and frames 3 and 4, with the water back, frame 0's
values again. On every line the buoy's lamp has turned by its Spinner's rate times the frame
times so far.
Exit 0 when all hold, 1 with what differs."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_game_frame import component, game_object, load  # noqa: E402

NUMBER = r"(-?[\d.]+)"
TUPLE4 = r"\(" + r", ".join([NUMBER] * 4) + r"\)"
TUPLE3 = r"\(" + r", ".join([NUMBER] * 3) + r"\)"
LINE = re.compile(r"^EnvironmentProbe: camera y " + NUMBER + " water y " + NUMBER + r" fog (on|off) " + TUPLE4 +
                  " density " + NUMBER + " water angles " + TUPLE3 + " tint " + TUPLE4 + " lamp yaw " + NUMBER +
                  " frame time " + NUMBER + "$")


def colour(value):
    return tuple(value[c] for c in "rgba")


def near(a, b, tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def main():
    log_path, level_path = sys.argv[1:3]
    _, objects = load(level_path)
    settings = next(o["fields"] for o in objects.values()
                    if isinstance(o["fields"], dict) and "m_FogDensity" in o["fields"])
    fog = component(objects, game_object(objects, "RigCamera"), "underFogDensity")
    spin = component(objects, game_object(objects, "Lamp"), "spinRate")["spinRate"]["y"]
    if not settings["m_Fog"]:
        print("the level's render settings have no fog")
        return 1
    above = (colour(settings["m_FogColor"]), settings["m_FogDensity"], colour(fog["aboveSkyTint"]))
    under = (colour(fog["underFogColour"]), fog["underFogDensity"], colour(fog["underSkyTint"]))
    lines = []
    for text in open(log_path, encoding="utf-8").read().splitlines():
        match = LINE.match(text)
        if match:
            lines.append([float(v) if v not in ("on", "off") else v for v in match.groups()])
    if len(lines) != 5:
        print(f"the probe logged {len(lines)} lines, 5 expected")
        return 1
    above_angles = tuple(lines[0][8:11])
    elapsed = 0.0
    under_angles = tuple(fog["underWaterAngles"][a] % 360 for a in "xyz")
    for frame, line in enumerate(lines):
        camera_y, water_y, switch = line[0], line[1], line[2]
        seen = (tuple(line[3:7]), line[7], tuple(line[11:15]))
        angles = tuple(a % 360 for a in line[8:11])
        wanted, wanted_angles = (under, under_angles) if frame == 1 else (above, above_angles)
        print(f"frame {frame}: camera {camera_y} water {water_y}: fog {seen[0]} {seen[1]} tint {seen[2]} "
              f"angles {angles} lamp {line[15]} after {line[16]}")
        if (frame == 1) != (camera_y < water_y) or (frame == 2 and camera_y != water_y):
            print(f"frame {frame}: the water stands at {water_y} beside the camera's {camera_y}")
            return 1
        if switch != "on" or not near(seen[0], wanted[0], 0.001) or abs(seen[1] - wanted[1]) > 0.00005 or \
                not near(seen[2], wanted[2], 0.001) or not near(angles, wanted_angles, 0.05):
            print(f"frame {frame}: expected fog {wanted[0]} {wanted[1]}, tint {wanted[2]}, angles {wanted_angles}")
            return 1
        elapsed += line[16]
        turned = (spin * elapsed) % 360
        if abs((line[15] - turned + 180) % 360 - 180) > 0.01:
            print(f"frame {frame}: the lamp's yaw is {line[15]}, {spin} × {elapsed} = {turned} expected")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
