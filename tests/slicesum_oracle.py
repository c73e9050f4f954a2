"""What slicesum must print for an input, computed with hashlib and zlib, and
how the test scripts run it: SLICESUM_TEST_WRAPPER, when set, is a command put
in front of every run (valgrind, Wine, qemu); SLICESUM_TEST_PLATFORM=windows
says the program is a Windows build, whose text output ends lines in CR LF."""
import hashlib
import os
import shlex
import subprocess
import zlib

WRAPPER = shlex.split(os.environ.get("SLICESUM_TEST_WRAPPER", ""))
WINDOWS = os.environ.get("SLICESUM_TEST_PLATFORM") == "windows"

HEADER = b" #        Size   CRC-32                        MD5/SHA-1\n"


def row_of(number, length, crc, md5, sha1):
    """The two report lines of a part, from its length, CRC-32 and hash objects."""
    return b"%2d %11d %08x %s\n%56s\n" % (
        number, length, crc, md5.hexdigest().encode(), sha1.hexdigest().encode())


def row(number, part):
    """The two report lines of one part, as bytes."""
    return row_of(number, len(part), zlib.crc32(part), hashlib.md5(part), hashlib.sha1(part))


def command(binary, *args):
    """The command line that runs the program with these arguments."""
    return [*WRAPPER, binary, *args]


def run(binary, args, **kwargs):
    """subprocess.run of the program with these arguments, output captured.

    Under Wine, now and then a process dies before the program starts, with
    status 1 and no output at all, which the program itself never gives (every
    failure it reports is printed). Such a run is tried again, twice at most;
    a program that really ends that way still fails the test."""
    for _ in range(3):
        proc = subprocess.run(command(binary, *args), capture_output=True, **kwargs)
        if not (WINDOWS and WRAPPER and proc.returncode == 1 and not proc.stdout
                and not proc.stderr):
            break
    return proc


def on_platform(text):
    """Standard output or error as the platform writes it: CR LF on Windows."""
    return text.replace(b"\n", b"\r\n") if WINDOWS else text


def expected_run(path, data, sizes, sized=True):
    """(stdout, stderr, status) of `slicesum path *sizes` on an input holding
    data: a regular file, or with sized=False a pipe, which is read to its end.
    Lines end in LF; on_platform gives what the platform writes."""
    parts = []
    pos = 0

    def hash_part(size):
        """Takes the next part; True when it ran past the end of the file."""
        nonlocal pos
        part = data[pos:pos + size]
        pos += len(part)
        if part or size == 0:
            parts.append(part)
        return len(part) < size

    def plan():
        # An empty input, of whatever kind, prints a row of no bytes for a
        # first part that asks for bytes.
        if not data and sizes and sizes[0] != 0:
            hash_part(0)
        for size in sizes:
            if hash_part(size):
                return 1
        if not sized:
            if pos < len(data):
                hash_part(len(data) - pos)
            return 0
        if len(data) > sum(sizes):
            return int(hash_part(len(data) - sum(sizes)))
        return 0

    status = plan()
    out = b"".join(row(i + 1, p) for i, p in enumerate(parts))
    if parts:
        out = HEADER + out
    err = path.encode() + b": End of file.\n" if status else b""
    return out, err, status
