#!/usr/bin/env python3
"""The table of slicesum for one file and a plan of part sizes, the way a
careful user writes it with Python's zlib and hashlib: 64 KiB reads, each
part's bytes sliced out of the chunk in memory, all rows written at the
end. The baseline for plans of many small parts.

Usage: parts.py FILE [PARTSIZE ...]
"""
import hashlib
import os
import sys
import zlib


def main():
    sizes = [int(s) for s in sys.argv[2:]]
    size = os.path.getsize(sys.argv[1])
    total = sum(sizes)
    if size > total:
        sizes.append(size - total)
    rows = [" #        Size   CRC-32                        MD5/SHA-1\n"]
    with open(sys.argv[1], "rb", buffering=0) as f:
        chunk, at = b"", 0
        for number, want in enumerate(sizes, 1):
            crc, md5, sha1, got = 0, hashlib.md5(), hashlib.sha1(), 0
            while got < want:
                if at == len(chunk):
                    chunk, at = f.read(65536), 0
                    if not chunk:
                        break
                piece = chunk[at:at + want - got]
                at += len(piece)
                got += len(piece)
                crc = zlib.crc32(piece, crc)
                md5.update(piece)
                sha1.update(piece)
            rows.append(f"{number:2d} {got:11d} {crc:08x} {md5.hexdigest()}\n"
                        f"{sha1.hexdigest():>56}\n")
    sys.stdout.write("".join(rows))


if __name__ == "__main__":
    main()
