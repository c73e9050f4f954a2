#!/usr/bin/env python3
"""Every example of the manual page, run as a shell would run it: each
.EX block's command lines (after "$ ") run in one shell, in a folder of
fixtures named as the examples name them, with the built slicesum first on
a user's PATH (no /sbin). The block must succeed, and where it shows output,
print exactly that. The partition recipe also runs on an image of another
name, and on one without the partition, where it must fail and print no
row.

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
        for name in ["archive.tar", "disk.img", "big.iso", "my+disk (2).img", "one.img"]:
            with open(os.path.join(self.dir, name), "wb") as f:
                f.truncate(210 * 1048576 + 12345)
        # The images get partition tables, where sfdisk is there to write
        # them (the partition example needs one): two partitions, and one.
        two = b"label: dos\nlabel-id: 0x0badcafe\nstart=2048, size=4096, type=83\nstart=8192, size=8192, type=83\n"
        # (sfdisk is in /sbin, off a user's PATH.)
        sfdisk = shutil.which("sfdisk", path=os.pathsep.join(
            [os.environ.get("PATH", ""), "/usr/sbin", "/sbin"]))
        self.has_partitions = sfdisk is not None and all(
            subprocess.run([sfdisk, "-q", name], cwd=self.dir, capture_output=True,
                           input=table).returncode == 0
            for name, table in [("disk.img", two), ("my+disk (2).img", two),
                                ("one.img", b"label: dos\nstart=2048, size=4096, type=83\n")])
        with gzip.open(os.path.join(self.dir, "image.gz"), "wb") as f:
            f.write(bytes(range(256)) * 8192)
        # A user's PATH on Debian, without /sbin and /usr/sbin.
        self.path = os.pathsep.join([os.path.dirname(BINARY), "/usr/local/bin", "/usr/bin", "/bin"])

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
                proc = self.shell(script)
                self.assertEqual((proc.returncode, proc.stderr), (0, b""), script)
                if shown:
                    self.assertEqual(proc.stdout.decode(), shown)
                else:
                    self.assertTrue(proc.stdout.startswith(b" #        Size"), proc.stdout[:200])
                if "sfdisk" in script:
                    self.check_partition_recipe(script, proc.stdout)

    def shell(self, script):
        return subprocess.run(["sh", "-ec", script], cwd=self.dir, capture_output=True,
                              env=dict(os.environ, PATH=self.path), timeout=300)

    def check_partition_recipe(self, script, rows):
        # Another image name, one the awk program must not take for a
        # pattern: the same rows; an image without the partition: a message
        # and a failure, no row.
        other = self.shell(script.replace("img=disk.img", "img='my+disk (2).img'"))
        self.assertEqual((other.returncode, other.stdout), (0, rows), other.stderr)
        missing = self.shell(script.replace("img=disk.img", "img=one.img"))
        self.assertNotEqual(missing.returncode, 0)
        self.assertEqual(missing.stdout, b"")
        self.assertIn(b"no partition 2 in one.img", missing.stderr)


if __name__ == "__main__":
    BINARY = os.path.abspath(sys.argv.pop(1))
    PAGE = sys.argv.pop(1)
    unittest.main(verbosity=2)
