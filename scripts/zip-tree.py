#!/usr/bin/env python3
"""Packs a folder into a zip that is the same bytes whenever it is made from
the same files: entries in a fixed order (sorted, folders before the files
in them), every one dated at the given time, with fixed attributes.

Usage: zip-tree.py FOLDER ZIP EPOCH
Entries are named relative to FOLDER; EPOCH is seconds since 1970 (UTC).
"""
import os
import sys
import time
import zipfile


def main():
    folder, path, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
    date = time.gmtime(epoch)[:6]
    with zipfile.ZipFile(path + ".tmp", "w") as archive:
        for root, folders, files in sorted(os.walk(folder)):
            folders.sort()
            for name in sorted(files):
                full = os.path.join(root, name)
                entry = zipfile.ZipInfo(os.path.relpath(full, folder), date)
                entry.compress_type = zipfile.ZIP_DEFLATED
                entry.create_system = 0  # MS-DOS: no Unix modes to carry along
                with open(full, "rb") as f:
                    archive.writestr(entry, f.read())
    os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
