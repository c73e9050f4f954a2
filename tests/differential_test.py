#!/usr/bin/env python3
"""slicesum against hashlib and zlib on random files and random part plans,
with sizes at and around multiples of 65536 and plans that run past the end;
every other plan has many small parts (the program hashes those that lie in
one chunk side by side, in vector lanes): empty ones, the padding's edges at
55, 56, 63 and 64 bytes and a block on, runs of equal sizes and of unequal
ones, parts across a chunk's end, a short last one. Every third case goes
through a pipe (/dev/stdin) instead of a file, except on Windows, which has
no path for standard input.

Usage: differential_test.py PATH_TO_SLICESUM [CASES]
The seed is fixed so that a failure reproduces; SLICESUM_TEST_SEED changes it.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

from slicesum_oracle import WINDOWS, expected_run, on_platform, run

CHUNK = 65536


def random_size(rng, remaining):
    """A part size that is likely to land on an edge of a chunk or of the file."""
    remaining = max(remaining, 0)
    choices = [0, 1, rng.randrange(1, 70000), CHUNK - 1, CHUNK, CHUNK + 1, 2 * CHUNK,
               remaining, max(remaining - 1, 0), remaining + 1, max(remaining - CHUNK, 0)]
    return rng.choice(choices)


def many_small_sizes(rng, length):
    """Many part sizes, most of them small, in runs of one size and alone,
    adding up to about length."""
    small = [0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 512, 4096]
    sizes = []
    while sum(sizes) < length + rng.choice([-5000, 0, 0, 3000]):
        size = rng.choice(small + [rng.randrange(1, 9000)])
        sizes += [size] * rng.choice([1, 1, 3, 16, 40])
    return sizes[:400]


def random_file_size(rng):
    return rng.choice([0, 1, 63, 64, 65, CHUNK - 1, CHUNK, CHUNK + 1, 3 * CHUNK,
                       3 * CHUNK + 17, rng.randrange(1, 400000)])


def main():
    binary = os.path.abspath(sys.argv[1])
    cases = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    seed = int(os.environ.get("SLICESUM_TEST_SEED", "20261221"))
    rng = random.Random(seed)
    work = tempfile.mkdtemp(prefix="slicesum-diff-")
    failures = 0
    try:
        for case in range(cases):
            data = rng.randbytes(random_file_size(rng))
            sizes = []
            if case % 2 == 1:
                sizes = many_small_sizes(rng, len(data))
            for _ in range(rng.randrange(0, 6) if case % 2 == 0 else 0):
                sizes.append(random_size(rng, len(data) - sum(sizes)))
            piped = case % 3 == 2 and not WINDOWS
            if piped:
                path = "/dev/stdin"
                proc = run(binary, [path, *map(str, sizes)], cwd=work, input=data, timeout=60)
            else:
                path = "input"
                with open(os.path.join(work, path), "wb") as f:
                    f.write(data)
                proc = run(binary, [path, *map(str, sizes)], cwd=work, stdin=subprocess.DEVNULL,
                           timeout=60)
            got = (proc.stdout, proc.stderr, proc.returncode)
            out, err, status = expected_run(path, data, sizes, sized=not piped)
            expected = (on_platform(out), on_platform(err), status)
            if got != expected:
                failures += 1
                print(f"FAIL case {case}: {'pipe' if piped else 'file'} of {len(data)} bytes,"
                      f" sizes {sizes[:50]} (of {len(sizes)}; seed {seed})")
                print("  got:     ", got)
                print("  expected:", expected)
    finally:
        shutil.rmtree(work)
    print(f"{cases - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
