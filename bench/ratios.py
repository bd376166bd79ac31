#!/usr/bin/env python3
"""Reads Google Benchmark console output and prints BM_<Name> / BM_<Name>_Reference ratios."""
import re
import sys

UNITS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
row = re.compile(r"^(BM_\S+)\s+([\d.]+)\s+(ns|us|ms|s)\s+([\d.]+)\s+(ns|us|ms|s)")

times = {}
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    m = row.match(line)
    if m:
        times[m.group(1)] = float(m.group(2)) * UNITS[m.group(3)]

printed = False
for name, t in times.items():
    base, _, args = name.partition("/")
    if base.endswith("_Reference"):
        continue
    ref = times.get(base + "_Reference" + ("/" + args if args else ""))
    if ref:
        if not printed:
            print("\nratio to reference (lower is faster):")
            printed = True
        print(f"  {name:<48} {t / ref:6.2f}x")
