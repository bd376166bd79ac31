#!/usr/bin/env python3
"""check_proof_run.py LOG RECORD THUMBNAIL PRESS RELEASE: one proof run of the game, as the
ProofProbe lines of LOG (the player's output up to "ProofProbe: done") show it, with RECORD what
"orvex-data build-record" printed for "Proof.build" and THUMBNAIL "Proof.jpg"; command button 3
went down at frame PRESS and up at frame RELEASE.
- The record decodes, "Root" first, and holds the six parts by prefab name: four "Wheel" and two
  "Float"; the thumbnail is 640 x 480.
- The root is not kinematic from the run's first frame on.
- Every wheel's motor: target 0 and force 0 in the run before the press and from 10 frames after
  the release; from 10 frames after the press to the release, force 100 and the target +S or -S
  by the wheel's side (one sign per direction keyword, the two opposite), one S for all.
- While the button is held and the root stands on the ground (height above 0.75), its z grows:
  by 2 at least, and never falls by more than 0.25 from one line to the next (an enemy in its
  way may set it back a little); then it leaves the shore (height below 0.5).
- Over the run's last 10 s the root's height stays within 0.3 of the level it floats at, and
  that level lies within a float's height (0.6) of the water level (0).
- An enemy chases with its distance to the build falling, by 1 at least over lines in which it
  chases, and a part logs a strike
  (its "PartBody: damage" line) before the build leaves the shore.
- The probe logged the root's point on land and afloat, and an enemy's point.
Exit 0 when all hold, 1 with the first thing that does not."""
import collections
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from check_build_and_save import jpeg_size  # noqa: E402

LINE = re.compile(r"^ProofProbe: frame (\d+) mode (\S*) root (\S+) (\S+) (\S+) angles \S+ \S+ \S+ kinematic (\w+) "
                  r"velocity \S+ \S+ \S+ wheels (\d+)((?: [a-z]+:\S+)*)")
ENEMY = re.compile(r" enemy (-?\d+) ([a-z]+) ([-\d.]+)")
PARTS = collections.Counter({"Wheel": 4, "Float": 2})
CHILDREN = {"Root", "Splash", "Rotor", "Solid", "-"}
LAND, WATER, FLOAT_HEIGHT, FPS = 0.75, 0.5, 0.6, 30
# An enemy in the way may set the build back a little between two lines.
Z_SETBACK = 0.25
# The free wheels keep turning in the water and rock the build for a while: it has settled over
# the run's last seconds.
SETTLED = 10
# How much closer a chasing enemy must come to the build.
CLOSING = 1


def fail(why):
    print("check_proof_run: " + why)
    sys.exit(1)


def probe_lines(lines):
    """(index in the log, frame, fields) of every periodic probe line."""
    found = []
    for at, line in enumerate(lines):
        match = LINE.match(line)
        if not match:
            continue
        wheels = [w.split(":") for w in match.group(8).split()]
        found.append((at, int(match.group(1)), {
            "mode": match.group(2), "x": float(match.group(3)), "y": float(match.group(4)),
            "z": float(match.group(5)), "kinematic": match.group(6), "count": int(match.group(7)),
            "wheels": [(d, tuple(float(v) for v in m.split("/")) if m != "-" else None) for d, m in wheels],
            "enemies": {int(i): (state, float(d)) for i, state, d in ENEMY.findall(line)},
            "root point": " point root " in line, "enemy point": " point enemy " in line}))
    return found


def chase_closing(run):
    """The most any enemy closed in on the build over consecutive lines in which it chased."""
    best, start = 0.0, {}
    for _, _, f in run:
        for enemy, (state, distance) in f["enemies"].items():
            if state != "chase":
                start.pop(enemy, None)
                continue
            start[enemy] = max(start.get(enemy, distance), distance)
            best = max(best, start[enemy] - distance)
        for enemy in list(start):
            if enemy not in f["enemies"]:
                del start[enemy]
    return best


def check_record(record, thumbnail):
    entries = open(record, encoding="utf-8").read().splitlines()
    if not entries or not entries[0].startswith("count "):
        fail("Proof.build does not decode: " + " ".join(entries[:2]))
    names = [e.split(" ")[1] for e in entries[1:]]
    if not names or names[0] != "Root":
        fail("entry 0 of Proof.build is not Root")
    parts = collections.Counter(n for n in names if n not in CHILDREN)
    if parts != PARTS:
        fail("Proof.build holds the parts %s, four Wheel and two Float expected" % dict(parts))
    size = jpeg_size(thumbnail)
    if size != (640, 480):
        fail("the thumbnail is %d x %d, 640 x 480 expected" % size)


def check_wheels(run, press, release):
    speeds = set()
    for _, frame, f in run:
        if f["count"] != 4 or any(m is None for _, m in f["wheels"]):
            fail("frame %d: the probe saw %d rigged wheels, 4 expected" % (frame, f["count"]))
        if press + 10 <= frame < release:
            signs = {}
            for direction, (target, force) in f["wheels"]:
                if force != 100 or target == 0:
                    fail("frame %d, held: a %s wheel has target %s force %s" % (frame, direction, target, force))
                signs.setdefault(direction, set()).add(target > 0)
                speeds.add(abs(target))
            if len(signs) != 2 or any(len(s) != 1 for s in signs.values()) or len({s.pop() for s in signs.values()}) != 2:
                fail("frame %d, held: the wheels' targets do not go by their sides: %s" % (frame, f["wheels"]))
        elif frame < press or frame >= release + 10:
            if any(m != (0, 0) for _, m in f["wheels"]):
                fail("frame %d, released: the wheels hold %s, 0 and 0 expected" % (frame, f["wheels"]))
    if len(speeds) != 1:
        fail("the held targets were not one speed: %s" % sorted(speeds))
    return speeds.pop()


def main():
    if len(sys.argv) != 6:
        print(__doc__)
        return 2
    log, record, thumbnail = sys.argv[1:4]
    press, release = int(sys.argv[4]), int(sys.argv[5])
    lines = open(log, encoding="utf-8").read().splitlines()
    check_record(record, thumbnail)

    if not any(l.startswith("ProofProbe: run start frame ") and l.endswith(" root kinematic false") for l in lines):
        fail("the probe never logged the root dynamic at the run's start")
    run = [p for p in probe_lines(lines) if p[2]["mode"] == "run"]
    if not run or run[-1][1] < release + 10 * FPS:
        fail("the probe logged no run lines up to 10 s after the release")
    if any(f["kinematic"] != "false" for _, _, f in run):
        fail("the root was kinematic in the run")
    speed = check_wheels(run, press, release)

    held = [p for p in run if press + 10 <= p[1] < release]
    land = []
    for p in held:
        if p[2]["y"] <= LAND:
            break
        land.append(p)
    if len(land) < 2:
        fail("the root was on the ground in %d held lines" % len(land))
    for (_, frame, a), (_, _, b) in zip(land, land[1:]):
        if b["z"] < a["z"] - Z_SETBACK:
            fail("frame %d: the root's z fell from %.3f to %.3f on land" % (frame, a["z"], b["z"]))
    if land[-1][2]["z"] - land[0][2]["z"] < 2:
        fail("on land the root's z grew by %.3f only" % (land[-1][2]["z"] - land[0][2]["z"]))
    shore = next((p for p in run if p[1] >= press and p[2]["y"] < WATER), None)
    if shore is None:
        fail("the build never left the shore")

    settled = [p[2]["y"] for p in run if p[1] >= run[-1][1] - SETTLED * FPS]
    level = sorted(settled)[len(settled) // 2]
    if abs(level) > FLOAT_HEIGHT or max(abs(y - level) for y in settled) > 0.3:
        fail("afloat the root's height spans %.3f to %.3f about %.3f" % (min(settled), max(settled), level))

    closing = chase_closing(run)
    if closing < CLOSING:
        fail("no enemy chased the build closer by %s, %.3f at best" % (CLOSING, closing))
    strike = next((at for at, line in enumerate(lines) if line.startswith("PartBody: damage ")), None)
    if strike is None or strike > shore[0]:
        fail("no part logged a strike before the build left the shore at frame %d" % shore[1])

    if not any(p[2]["root point"] for p in land) or not any(p[2]["root point"] for p in run if p[1] >= run[-1][1] - SETTLED * FPS):
        fail("the probe logged no point of the root on land or afloat")
    if not any(p[2]["enemy point"] for p in run):
        fail("the probe logged no point of an enemy")
    print("check_proof_run: wheels at +-%s, z %.3f to %.3f on land, off the shore at frame %d, afloat at %.3f, "
          "a chase closing by %.3f, %s" % (speed, land[0][2]["z"], land[-1][2]["z"], shore[1], level, closing,
                                           lines[strike]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
