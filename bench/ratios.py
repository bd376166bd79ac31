#!/usr/bin/env python3
"""One table of every BM_<Name> against its BM_<Name>_Reference, from the console output of
one or more benchmark programs.

Each time is the median of the program's repetitions (its "_median" row; without one, the
median of the plain rows): the wall-clock time of a benchmark that asks for it ("/real_time",
work on other threads), else the CPU time of the benchmark's thread, which other programs on
a busy machine disturb less. Beside each benchmark's registration in bench/*.cpp:
  // target: <= 1.5x                 the ratio the benchmark must reach (every instance)
  // target: <= 1.5x for threads:1   only instances whose name holds "threads:1"
  // reference: what it measures     one line on what the reference does
on the comment lines just above BENCHMARK(BM_X) or at the end of its line.
"""
import glob
import math
import os
import re
import statistics
import sys

UNITS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
ROW = re.compile(r"^(BM_\S+)\s+([\d.]+)\s+(ns|us|ms|s)\s+([\d.]+)\s+(ns|us|ms|s)")
LOAD = re.compile(r"^Load Average: ([\d.]+)")
AGGREGATES = ("_mean", "_median", "_stddev", "_cv")
REGISTRATION = re.compile(r"^\s*BENCHMARK\((BM_\w+)\)")
TARGET = re.compile(r"//\s*target:\s*(<=|<|>=|>)\s*([\d.]+)x(?:\s+for\s+(\S+))?")
REFERENCE = re.compile(r"//\s*reference:\s*(.+?)\s*$")
CHECKS = {"<=": lambda r, t: r <= t, "<": lambda r, t: r < t, ">=": lambda r, t: r >= t, ">": lambda r, t: r > t}


def read_times(paths):
    medians, plain, loads = {}, {}, []
    for path in paths:
        for line in open(path, encoding="utf-8", errors="replace"):
            load = LOAD.match(line)
            if load:
                loads.append(float(load.group(1)))
            m = ROW.match(line)
            if not m:
                continue
            name = m.group(1)
            wall = "/real_time" in name
            t = float(m.group(2)) * UNITS[m.group(3)] if wall else float(m.group(4)) * UNITS[m.group(5)]
            if name.endswith("_median"):
                medians[name[: -len("_median")]] = t
            elif not name.endswith(AGGREGATES):
                plain.setdefault(name, []).append(t)
    times = {name: statistics.median(ts) for name, ts in plain.items()}
    times.update(medians)
    return times, loads


def read_notes(source_dir):
    """Targets and reference descriptions by benchmark function name."""
    targets, references = {}, {}
    for path in sorted(glob.glob(os.path.join(source_dir, "*.cpp"))):
        comments = []
        for line in open(path, encoding="utf-8", errors="replace"):
            stripped = line.strip()
            m = REGISTRATION.match(line)
            if m:
                for text in comments + [line]:
                    t = TARGET.search(text)
                    if t:
                        targets.setdefault(m.group(1), []).append((t.group(1), float(t.group(2)), t.group(3)))
                    r = REFERENCE.search(text)
                    if r:
                        references[m.group(1)] = r.group(1)
                comments = []
            elif stripped.startswith("//"):
                comments.append(stripped)
            elif not stripped.startswith("->"):
                comments = []
    return targets, references


def significant(x):
    """Three significant figures in plain notation: 0.00412x, 1.23x, 395x, 1234x."""
    if x <= 0:
        return "0x"
    x = float(f"{x:.3g}")
    places = max(0, 2 - math.floor(math.log10(x)))
    return f"{x:.{places}f}x"


def main(argv):
    paths = argv[1:]
    if not paths:
        print("usage: ratios.py OUTPUT...", file=sys.stderr)
        return 2
    times, loads = read_times(paths)
    targets, references = read_notes(os.path.dirname(os.path.abspath(__file__)))
    rows = []
    for name, t in times.items():
        base, _, args = name.partition("/")
        if base.endswith("_Reference"):
            continue
        ref_name = base + "_Reference" + ("/" + args if args else "")
        ref = times.get(ref_name)
        if not ref:
            continue
        ratio = t / ref
        goal, mark = "", ""
        for op, value, instance in targets.get(base, []):
            if instance and instance not in args:
                continue
            goal = f"{op} {value:g}x"
            mark = "ok" if CHECKS[op](ratio, value) else "MISS"
        rows.append((name, significant(ratio), goal, mark, references.get(base + "_Reference", "")))
    if not rows:
        return 0
    width = max(len(r[0]) for r in rows)
    print("\n== every benchmark against its reference: medians, ratio below 1 is faster")
    if loads:
        print(f"  load average at the programs' starts: {min(loads):g} to {max(loads):g}")
    print(f"  {'benchmark':<{width}} {'ratio':>8} {'target':>8} {'':4}  reference")
    for name, ratio, goal, mark, what in rows:
        print(f"  {name:<{width}} {ratio:>8} {goal:>8} {mark:<4}  {what}".rstrip())
    missed = [r[0] for r in rows if r[3] == "MISS"]
    judged = sum(1 for r in rows if r[3])
    print(f"  {judged - len(missed)} of {judged} targets met" + (": short " + ", ".join(missed) if missed else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
