#!/usr/bin/env python3
"""Every example of the manual page, run as a shell would run it: each
.EX block's command lines (after "$ ") run in one shell, in a folder of
fixtures named as the examples name them, with the built slicesum first on
PATH. The block must succeed, and where it shows output, print exactly that.

Usage: man_examples_test.py PATH_TO_SLICESUM PATH_TO_MAN_SOURCE
"""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BINARY = None
PAGE = None

# The roff escapes the examples use, and what a terminal shows for them.
ROFF = [("\\-", "-"), ("\\(aq", "'"), ("\\(dq", '"'), ("\\e", "\\"), ("\\&", ""), ("\\~", " ")]


def unroff(line):
    for escape, text in ROFF:
        line = line.replace(escape, text)
    return line


def examples(page):
    """(commands, shown output) of each .EX block; a command that opens a
    quote goes on over the lines that close it."""
    with open(page) as f:
        source = f.read()
    for block in re.findall(r"^\.EX\n(.*?)^\.EE\n", source, re.M | re.S):
        commands, shown = [], []
        open_quote = False
        for line in map(unroff, block.splitlines()):
            if open_quote:
                commands[-1] += "\n" + line
            elif line.startswith("$ "):
                commands.append(line[2:])
            else:
                shown.append(line)
                continue
            open_quote = commands[-1].count("'") % 2 == 1
        yield commands, "".join(line + "\n" for line in shown)


class ManualExamples(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="slicesum-man-")
        self.addCleanup(shutil.rmtree, self.dir)
        with open(os.path.join(self.dir, "abc"), "wb") as f:
            f.write(b"abc")
        # Large enough for two pieces of 100M, two parts of 100M and 200 of
        # a MiB, each followed by a rest; sparse, so cheap.
        for name in ["archive.tar", "disk.img", "big.iso"]:
            with open(os.path.join(self.dir, name), "wb") as f:
                f.truncate(210 * 1048576 + 12345)
        # disk.img gets a partition table with two partitions, where sfdisk
        # is there to write one (the partition example needs it).
        self.has_partitions = shutil.which("sfdisk") is not None and subprocess.run(
            ["sfdisk", "-q", "disk.img"], cwd=self.dir, capture_output=True,
            input=b"label: dos\nstart=2048, size=4096, type=83\nstart=8192, size=8192, type=83\n",
        ).returncode == 0
        with gzip.open(os.path.join(self.dir, "image.gz"), "wb") as f:
            f.write(bytes(range(256)) * 8192)
        self.path = os.path.dirname(BINARY) + os.pathsep + os.environ.get("PATH", "")

    def block_device(self):
        """A loop device over a small file, or None where none can be had."""
        if os.geteuid() != 0 or shutil.which("losetup") is None:
            return None
        image = os.path.join(self.dir, "partition")
        with open(image, "wb") as f:
            f.write(bytes(range(256)) * 12288)
        attached = subprocess.run(["losetup", "--find", "--show", image], capture_output=True,
                                  text=True)
        if attached.returncode != 0:
            return None
        device = attached.stdout.strip()
        self.addCleanup(subprocess.run, ["losetup", "--detach", device])
        return device

    def test_every_example_runs(self):
        blocks = list(examples(PAGE))
        self.assertGreaterEqual(len(blocks), 6)
        for commands, shown in blocks:
            script = "\n".join(commands)
            with self.subTest(script=script):
                if "sfdisk" in script and not self.has_partitions:
                    continue  # needs sfdisk (Debian: fdisk)
                if "/dev/sda2" in script:
                    device = self.block_device()
                    if device is None:
                        continue  # needs root and a loop device
                    script = script.replace("/dev/sda2", device)
                proc = subprocess.run(["sh", "-ec", script], cwd=self.dir, capture_output=True,
                                      env=dict(os.environ, PATH=self.path), timeout=300)
                self.assertEqual((proc.returncode, proc.stderr), (0, b""), script)
                if shown:
                    self.assertEqual(proc.stdout.decode(), shown)
                else:
                    self.assertTrue(proc.stdout.startswith(b" #        Size"), proc.stdout[:200])


if __name__ == "__main__":
    BINARY = os.path.abspath(sys.argv.pop(1))
    PAGE = sys.argv.pop(1)
    unittest.main(verbosity=2)
