#!/usr/bin/env python3
"""slicesum on sparse files of 4 GiB + 3 bytes and 2 GiB + 3 bytes, with parts
that straddle and end at 2^32 and 2^31: byte counts, the remainder and the
end of the file past 32 bits, and a size past what a signed 32-bit number
holds (the limits where 32-bit sizes, offsets and counts break).

Usage: large_file_test.py PATH_TO_SLICESUM
Takes about half a minute; needs a file system with sparse files.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zlib

from slicesum_oracle import HEADER, command, on_platform, row, row_of

BINARY = None
TWO_TO_32 = 1 << 32
TWO_TO_31 = 1 << 31
TAIL = b"\x01\x02\x03"  # the only bytes that are not zero, at 2^32 (2^31)


class Hashes:
    """CRC-32, MD5 and SHA-1 of a byte string fed in pieces."""

    def __init__(self):
        self.length, self.crc, self.md5, self.sha1 = 0, 0, hashlib.md5(), hashlib.sha1()

    def update(self, data):
        self.length += len(data)
        self.crc = zlib.crc32(data, self.crc)
        self.md5.update(data)
        self.sha1.update(data)

    def copy(self):
        other = Hashes()
        other.length, other.crc = self.length, self.crc
        other.md5, other.sha1 = self.md5.copy(), self.sha1.copy()
        return other

    def row(self, number):
        return row_of(number, self.length, self.crc, self.md5, self.sha1)


class LargeFile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="slicesum-large-")
        for name, zeros in [("big", TWO_TO_32), ("half", TWO_TO_31)]:
            with open(os.path.join(cls.dir, name), "wb") as f:
                f.truncate(zeros)
                f.seek(zeros)
                f.write(TAIL)

        # Every run goes on while the oracle hashes.
        cls.runs = {
            (name, *plan): subprocess.Popen(command(BINARY, name, *plan), cwd=cls.dir,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE)
            for name, plan in [("big", ("2", str(TWO_TO_32 - 1))), ("big", (str(TWO_TO_32), "4")),
                               ("half", (str(TWO_TO_31 - 1), "2"))]
        }

        # One pass over the zeros gives the long parts: 2^31 - 1 zeros,
        # 2^32 - 2 zeros then the byte 01 (the part that straddles), and
        # 2^32 zeros.
        zeros = bytes(1 << 20)
        hashes = Hashes()
        for _ in range(TWO_TO_31 // len(zeros) - 1):
            hashes.update(zeros)
        hashes.update(zeros[:-1])
        cls.below_2_to_31 = hashes.copy()
        hashes.update(zeros[-1:])
        for _ in range(TWO_TO_31 // len(zeros) - 1):
            hashes.update(zeros)
        hashes.update(zeros[:-2])
        cls.straddling = hashes.copy()
        cls.straddling.update(TAIL[:1])
        hashes.update(zeros[:2])
        cls.first_4gib = hashes

    @classmethod
    def tearDownClass(cls):
        for proc in cls.runs.values():
            proc.kill()
            proc.communicate()
        shutil.rmtree(cls.dir)

    def run_slicesum(self, name, *plan):
        """(stdout, stderr, status) of the run of `slicesum name *plan`."""
        run = self.runs[(name, *plan)]
        out, err = run.communicate(timeout=900)
        return out, err, run.returncode

    def test_a_part_across_2_to_32_then_the_remainder(self):
        self.assertEqual(self.run_slicesum("big", "2", str(TWO_TO_32 - 1)),
                         (on_platform(HEADER + row(1, b"\0\0") + self.straddling.row(2) +
                                      row(3, TAIL[1:])), b"", 0))

    def test_a_part_of_2_to_32_bytes_then_the_end_of_the_file(self):
        self.assertEqual(self.run_slicesum("big", str(TWO_TO_32), "4"),
                         (on_platform(HEADER + self.first_4gib.row(1) + row(2, TAIL)),
                          on_platform(b"big: End of file.\n"), 1))

    def test_a_file_past_2_to_31_bytes(self):
        # 2^31 - 1 zeros, then a part across 2^31 (a zero and the byte 01),
        # then the remainder: the size is past a signed 32-bit number.
        self.assertEqual(self.run_slicesum("half", str(TWO_TO_31 - 1), "2"),
                         (on_platform(HEADER + self.below_2_to_31.row(1) +
                                      row(2, b"\0" + TAIL[:1]) + row(3, TAIL[1:])), b"", 0))


if __name__ == "__main__":
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
