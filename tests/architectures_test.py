#!/usr/bin/env python3
"""The one table of cross architectures (cmake/architectures.txt), which
the toolchain and the scripts read, and the presets, which JSON cannot take
from it, name the same architectures: a configure preset over cross-linux
of each name, and its build and test presets.

Usage: architectures_test.py SOURCE_DIR
"""
import json
import os
import sys


def main():
    source = sys.argv[1]
    with open(os.path.join(source, "cmake", "architectures.txt")) as f:
        table = [line.split()[0] for line in f if line.strip() and not line.startswith("#")]
    with open(os.path.join(source, "CMakePresets.json")) as f:
        presets = json.load(f)
    cross = [p["name"] for p in presets["configurePresets"] if p.get("inherits") == "cross-linux"]
    problems = []
    if sorted(cross) != sorted(table):
        problems.append("cross-linux presets %s, the table %s" % (sorted(cross), sorted(table)))
    for kind in ["buildPresets", "testPresets"]:
        named = {p["name"] for p in presets.get(kind, [])}
        missing = [arch for arch in table if arch not in named]
        if missing:
            problems.append("no %s for %s" % (kind, missing))
    for problem in problems:
        print(problem)
    if not problems:
        print("the presets and the table agree: " + " ".join(table))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
