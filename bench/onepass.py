#!/usr/bin/env python3
"""CRC-32, MD5 and SHA-1 of one file in one pass of 64 KiB reads, with
Python's zlib and hashlib: the baseline slicesum is measured against."""
import hashlib
import sys
import zlib

crc, md5, sha1 = 0, hashlib.md5(), hashlib.sha1()
with open(sys.argv[1], "rb") as f:
    while chunk := f.read(65536):
        crc = zlib.crc32(chunk, crc)
        md5.update(chunk)
        sha1.update(chunk)
print(f"{crc:08x} {md5.hexdigest()} {sha1.hexdigest()}")
