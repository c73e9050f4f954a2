#!/usr/bin/env python3
"""A small FUSE file system for the command-line tests, with files that
misbehave as some network and FUSE file systems do:

  understated   its status says 1,000 bytes; it holds 300,000
  unsized       its status says 0 bytes, as some network file systems' do;
                it holds the same 300,000
  slowread      300,000 bytes whose reads past byte 200,000 each wait 3 s, as
                a failing disk retrying a sector or a stalled server would
  slowclose     3 bytes, "abc", whose close waits 3 s (its flush)
  quota/        files made here take every write and fail when closed, as a
                disk over its quota reports it (EDQUOT)
  full/         files made here hold 4,000 bytes at most, as a disk that
                fills: a write that reaches past takes what fits, the next
                one fails (ENOSPC)

Usage: fuse_fs.py MOUNT_POINT   (runs until unmounted)
Needs fusepy (Debian: python3-fusepy) and /dev/fuse.
"""
import errno
import stat
import sys
import time

try:
    from fusepy import FUSE, FuseOSError, Operations  # Debian's name
except ImportError:
    from fuse import FUSE, FuseOSError, Operations

UNDERSTATED = bytes((i * 131 + 17) & 0xFF for i in range(300000))
SLOW = {"/slowread": UNDERSTATED, "/slowclose": b"abc"}
STALL_AT = 200000  # slowread's reads that reach past this wait
STALL_SECONDS = 3
FULL_AT = 4000  # what a file of full/ can hold
NOW = time.time()


def attributes(mode, size):
    return dict(st_mode=mode, st_size=size, st_nlink=1, st_uid=0, st_gid=0,
                st_atime=NOW, st_mtime=NOW, st_ctime=NOW)


class Misbehaving(Operations):
    def __init__(self):
        self.made_files = {}

    def getattr(self, path, fh=None):
        if path in ("/", "/quota", "/full"):
            return attributes(stat.S_IFDIR | 0o755, 0)
        if path == "/understated":
            return attributes(stat.S_IFREG | 0o644, 1000)
        if path == "/unsized":
            return attributes(stat.S_IFREG | 0o644, 0)
        if path in SLOW:
            return attributes(stat.S_IFREG | 0o644, len(SLOW[path]))
        if path in self.made_files:
            return attributes(stat.S_IFREG | 0o644, len(self.made_files[path]))
        raise FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        if path == "/":
            return [".", "..", "understated", "unsized", "slowread", "slowclose", "quota", "full"]
        return [".", ".."] + [name.rsplit("/", 1)[1] for name in self.made_files
                              if name.startswith(path + "/")]

    def open(self, path, fi):
        # Reads come here whatever the size says, not cut short by the cache.
        fi.direct_io = 1
        return 0

    def read(self, path, size, offset, fi):
        if path in ("/understated", "/unsized"):
            return UNDERSTATED[offset:offset + size]
        if path in SLOW:
            if path == "/slowread" and offset + size > STALL_AT:
                time.sleep(STALL_SECONDS)
            return SLOW[path][offset:offset + size]
        return bytes(self.made_files.get(path, b"")[offset:offset + size])

    def create(self, path, mode, fi):
        if not path.startswith(("/quota/", "/full/")):
            raise FuseOSError(errno.EACCES)
        self.made_files[path] = bytearray()
        fi.direct_io = 1
        return 0

    def truncate(self, path, length, fh=None):
        if path not in self.made_files:
            raise FuseOSError(errno.EACCES)
        del self.made_files[path][length:]

    def write(self, path, data, offset, fi):
        if path not in self.made_files:
            raise FuseOSError(errno.EACCES)
        if path.startswith("/full/"):
            if offset >= FULL_AT:
                raise FuseOSError(errno.ENOSPC)
            data = data[:FULL_AT - offset]
        content = self.made_files[path]
        content[offset:offset + len(data)] = data
        return len(data)

    def flush(self, path, fi):
        # Called at every close of the file; its error is close()'s.
        if path.startswith("/quota/") and path in self.made_files:
            raise FuseOSError(errno.EDQUOT)
        if path == "/slowclose":
            time.sleep(STALL_SECONDS)
        return 0


if __name__ == "__main__":
    # Threads: a read that stalls holds up no other caller (an open of the
    # same file, say), as on a file system that serves requests in parallel.
    FUSE(Misbehaving(), sys.argv[1], foreground=True, raw_fi=True, nothreads=False)
