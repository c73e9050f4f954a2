#!/usr/bin/env python3
"""Writes the part-size fuzz target's seed corpus: one file per case of
tests/part_size_cases.txt, holding its text.

Usage: part_size_corpus.py FOLDER
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from cli_harness import part_size_cases  # noqa: E402  (the shared reader)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for number, (text, _, _) in enumerate(part_size_cases()):
        with open(os.path.join(folder, "case-%02d" % number), "wb") as f:
            f.write(text)


if __name__ == "__main__":
    main()
