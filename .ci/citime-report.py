#!/usr/bin/env python3
"""Where a CI run's time went: usage citime-report.py BUILD_DIR CI_LOG WALL_SECONDS CPU_SECONDS.

The build's wall time and its steps come from ninja's log, the tests' from CTest's lines in the
run's output; the total is the whole run as timed by the caller."""
import collections
import os
import re
import sys


def ninja_steps(build_dir):
    # One line per output: start and end in ms since its ninja started, the output's mtime in ns,
    # the output, the command's hash. The log may be recompacted out of order, so the wall time
    # comes from the mtimes: from the earliest start to the latest end.
    latest = {}
    with open(f"{build_dir}/.ninja_log") as log:
        for line in log:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 5:
                continue
            start, end, mtime, output = int(fields[0]), int(fields[1]), int(fields[2]), fields[3]
            if output not in latest or mtime >= latest[output][2]:
                latest[output] = (start, end, mtime, fields[4])
    steps = {}
    starts, ends = [], []
    for output, (start, end, mtime, command) in latest.items():
        steps[(command, start, end)] = (end - start, output)
        if mtime > 0:
            ends.append(mtime / 1e9)
            starts.append(mtime / 1e9 - (end - start) / 1000.0)
    wall = max(ends) - min(starts) if ends else 0.0
    return wall, list(steps.values())


def kind(build_dir, output):
    if output.endswith(".o"):
        return "compile"
    if output.endswith(".gch"):
        return "precompiled header"
    if output.endswith(".a"):
        return "archive"
    try:
        with open(os.path.join(build_dir, output), "rb") as f:
            if f.read(4) == b"\x7fELF":
                return "link"
    except OSError:
        pass
    return "other"


def main():
    build_dir, ci_log, wall, cpu = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
    build_wall, steps = ninja_steps(build_dir)
    per_kind = collections.Counter()
    for ms, output in steps:
        per_kind[kind(build_dir, output)] += ms / 1000.0
    tests = []
    test_wall = 0.0
    with open(ci_log, errors="replace") as log:
        for line in log:
            m = re.search(r"Test +#\d+: (\S+) \.+.*?([\d.]+) sec", line)
            if m:
                tests.append((float(m.group(2)), m.group(1)))
            m = re.search(r"Total Test time \(real\) = +([\d.]+) sec", line)
            if m:
                test_wall = float(m.group(1))
    print(f"== {len(steps)} build steps, {sum(ms for ms, _ in steps) / 1000 / 60:.1f} step-minutes: "
          + ", ".join(f"{k} {v / 60:.1f}" for k, v in per_kind.most_common()))
    print("== longest steps:")
    for ms, output in sorted(steps, reverse=True)[:12]:
        print(f"   {ms / 1000:7.1f} s  {output}")
    print(f"== {len(tests)} test entries; longest:")
    for sec, name in sorted(tests, reverse=True)[:12]:
        print(f"   {sec:7.1f} s  {name}")
    print(f"== CPU (user + sys) of the whole run: {cpu / 60:.1f} min")
    print(f"== build {build_wall / 60:.1f} min, tests {test_wall / 60:.1f} min, total {wall / 60:.1f} min")


main()
