#!/usr/bin/env python3
"""Checks the Animated Lamp's log (the "Anim: " lines and the legacy warnings of one run).

Before the cross-fade the lamp follows Bob, y = 1 + (1 - |(bob mod 2) - 1|), and Bob leaves
the arm alone. From the cross-fade on y lies between the two clips' values and its share of
the way to Swing's rises to 1 within the fade (0.3 s) plus one frame; after that y = 1 + 2 *
swing, except on the line where Swing reaches its end faded out, which keeps the last pose.
While Swing plays the arm turns 90 * swing degrees. Each Swing event comes once,
between the lines whose swing time crosses its time; once nothing plays y stays put. The
Culled Lamp never moves. Exits 1 with the reasons on a failure."""
import re
import sys

FADE = 0.3
STATIC_WARNING = ("The AnimationClip 'Static' used by the Animation component 'Animated Lamp' "
                  "must be marked as Legacy.")
SAMPLE = re.compile(r"^Anim: t (\S+) y (\S+) arm (\S+) bob (\S+) swing (\S+) playing ([01]) culled (\S+)$")
CROSSFADE = re.compile(r"^Anim: crossfade at (\S+)$")
EVENT = re.compile(r"^Anim: event (\S+) (\S*) at (\S+)$")


def bob_y(b):
    return 1 + (1 - abs(b % 2 - 1))


def swing_y(s):
    return 1 + 2 * s


def degrees(a):
    """An angle in (-180, 180]."""
    a = a % 360
    return a - 360 if a > 180 else a


def check(lines):
    faults = []
    warnings = sum(1 for line in lines if line == STATIC_WARNING)
    if warnings != 1:
        faults.append(f"the 'Static' warning came {warnings} times, not once")
    # The log in order: ("sample", fields), ("crossfade", t), ("event", name, value)
    entries = []
    for line in lines:
        if m := SAMPLE.match(line):
            entries.append(("sample", dict(zip("t y arm bob swing playing culled".split(),
                                               map(float, m.groups())))))
        elif m := CROSSFADE.match(line):
            entries.append(("crossfade", float(m.group(1))))
        elif m := EVENT.match(line):
            entries.append(("event", m.group(1), m.group(2)))
    samples = [e[1] for e in entries if e[0] == "sample"]
    crossfades = [i for i, e in enumerate(entries) if e[0] == "crossfade"]
    if len(samples) < 2 or len(crossfades) != 1:
        return faults + [f"{len(samples)} sample lines and {len(crossfades)} cross-fades (1 expected)"]
    frame = max(b["t"] - a["t"] for a, b in zip(samples, samples[1:]))
    start = crossfades[0]
    fade_end = entries[start][1] + FADE + frame + 1e-4
    for e in entries[:start]:
        if e[0] != "sample":
            faults.append(f"{e[1]} before the cross-fade")
            continue
        s = e[1]
        if abs(s["y"] - bob_y(s["bob"])) > 1e-4:
            faults.append(f"at t {s['t']} before the cross-fade y {s['y']} is not Bob's {bob_y(s['bob']):.5f}")
        if abs(degrees(s["arm"])) > 0.01:
            faults.append(f"at t {s['t']} Bob turned the arm to {s['arm']}")
    after = [e for e in entries[start + 1:]]
    mix = -1.0
    faded = False
    stopped_y = None
    previous_swing = None
    previous = None
    events = {}
    for e in after:
        if e[0] == "event":
            events.setdefault(e[1], []).append((e[2], previous_swing))
            continue
        if e[0] != "sample":
            faults.append(f"a second cross-fade")
            continue
        s = e[1]
        if not s["playing"]:
            if stopped_y is None:
                stopped_y = s["y"]
                if abs(s["y"] - swing_y(1)) > 1e-4:
                    faults.append(f"at t {s['t']} Swing stopped at y {s['y']}, not at its end")
            elif s["y"] != stopped_y:
                faults.append(f"at t {s['t']} y {s['y']} moved after the animation stopped at {stopped_y}")
            continue
        if stopped_y is not None:
            faults.append(f"at t {s['t']} playing again after it stopped")
        held = previous is not None and s["swing"] >= 1 - 1e-5 and (s["y"], s["arm"]) == previous
        previous = (s["y"], s["arm"])
        previous_swing = s["swing"]
        if held:
            # Swing's fade-out (its fade length, from the cross-fade) has brought its weight
            # to nothing at its end: that step samples nothing, the stop's pass writes the end.
            continue
        if abs(degrees(s["arm"]) - 90 * s["swing"]) > 0.01:
            faults.append(f"at t {s['t']} the arm {s['arm']} is not 90 x swing {s['swing']}")
        b, w = bob_y(s["bob"]), swing_y(s["swing"])
        if s["t"] >= fade_end:
            faded = True
        if faded or mix >= 1 - 1e-4:
            if abs(s["y"] - w) > 1e-4:
                faults.append(f"at t {s['t']} after the fade y {s['y']} is not Swing's {w:.5f}")
            continue
        if not min(b, w) - 1e-4 <= s["y"] <= max(b, w) + 1e-4:
            faults.append(f"at t {s['t']} y {s['y']} lies outside Bob's {b:.5f} and Swing's {w:.5f}")
        if abs(w - b) < 0.01:
            continue  # the two agree too closely for their mix to show
        share = (s["y"] - b) / (w - b)
        slack = 4e-5 / abs(w - b)
        if share < mix - slack:
            faults.append(f"at t {s['t']} the mix fell from {mix:.4f} to {share:.4f}")
        mix = max(mix, share)
    if stopped_y is None:
        faults.append("the animation never stopped")
    if not faded and mix < 1 - 1e-4:
        faults.append("the cross-fade never ended")
    # Each event once, after a line whose swing time is short of its time and before the next.
    expected = {"OnSwingHalf": (0.5, "half"), "OnSwingLate": (0.9, "0.90000")}
    for name, (time, value) in expected.items():
        got = events.get(name, [])
        if len(got) != 1:
            faults.append(f"{name} came {len(got)} times, not once")
            continue
        if got[0][0] != value:
            faults.append(f"{name} came with '{got[0][0]}', not '{value}'")
        index = next(i for i, e in enumerate(after) if e[0] == "event" and e[1] == name)
        before = got[0][1]
        later = next((e[1] for e in after[index + 1:] if e[0] == "sample"), None)
        if before is None or before >= time or later is None or not (later["swing"] >= time or not later["playing"]):
            faults.append(f"{name} did not come between the lines crossing swing time {time}")
    for s in samples:
        if s["culled"] != 1:
            faults.append(f"at t {s['t']} the Culled Lamp moved to y {s['culled']}")
            break
    return faults


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        lines = [line.rstrip("\n") for line in f]
    faults = check(lines)
    for fault in faults[:40]:
        print(fault)
    if faults:
        return 1
    print(f"{sum(1 for line in lines if line.startswith('Anim: t '))} sample lines checked")
    return 0


if __name__ == "__main__":
    sys.exit(main())
