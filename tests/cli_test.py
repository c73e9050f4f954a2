#!/usr/bin/env python3
"""The built slicesum on small fixtures: standard output, standard error and
the exit status, compared byte for byte.

Usage: cli_test.py PATH_TO_SLICESUM
SLICESUM_TEST_WRAPPER and SLICESUM_TEST_PLATFORM are as in slicesum_oracle.py.
SLICESUM_READ_FAULT_LIB names the library that injects read errors and slow
reads; without it those tests, and those of the progress line, are skipped. On Windows, the tests of POSIX inputs (pipes by
path, devices, sockets) and of write errors are skipped.
"""
import errno
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import unittest

from slicesum_oracle import HEADER, WINDOWS, command, expected_run, on_platform, row, run

BINARY = None

# The C runtime's texts for the error numbers the tests meet: the GNU C
# library's are Python's own; Microsoft's runtime words a few differently.
WINDOWS_REASONS = {errno.ENOENT: "No such file or directory", errno.EACCES: "Permission denied"}


def reason(code):
    """The system's text for an error number, as the program prints it."""
    return (WINDOWS_REASONS[code] if WINDOWS else os.strerror(code)).encode()


posix_only = unittest.skipIf(WINDOWS, "a POSIX input or stream")

USAGE = (
    b"\n"
    b"Usage: slicesum <FILENAME> [PARTSIZE ...]\n"
    b"\n"
    b"Calculates a crc and an md5 and sha1 hash for each part of the file, specified\n"
    b"by the part sizes.\n"
    b"If no partsizes are given, then it uses the whole file for the calculations.\n"
    b"\n"
)
NOT_A_SIZE = b"slicesum: partsize must be a positive integer\n"
TOO_BIG = b"slicesum: partsize too big\n"
NO_SUCH_FILE = reason(errno.ENOENT)


class SlicesumTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="slicesum-cli-")
        self.addCleanup(shutil.rmtree, self.dir)

    def fixture(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)
        return name

    def command(self, *args):
        return command(BINARY, *args)

    def run_slicesum(self, *args, **kwargs):
        """(stdout, stderr, status), run in the fixture folder so paths stay short.
        Standard input is empty unless input= gives it bytes, through a pipe."""
        if "input" not in kwargs:
            kwargs["stdin"] = subprocess.DEVNULL
        proc = run(BINARY, args, cwd=self.dir, timeout=300, **kwargs)
        return proc.stdout, proc.stderr, proc.returncode

    def assert_run(self, args, out, err, status, **kwargs):
        """Runs the program; out and err are given with LF line ends."""
        self.assertEqual(self.run_slicesum(*args, **kwargs),
                         (on_platform(out), on_platform(err), status))

    def assert_like_oracle(self, name, data, sizes):
        self.fixture(name, data)
        self.assert_run([name, *map(str, sizes)], *expected_run(name, data, sizes))


class CommandLine(SlicesumTest):
    def test_no_argument_prints_usage(self):
        self.assert_run([], b"", USAGE, 1)

    def test_bad_part_sizes_are_reported_before_the_file_is_touched(self):
        # The file does not exist: the part size is what gets reported.
        for text in ["00", "007", "+5", "-5", "1e3", "0x10", "", "1 0", " 1", "5x"]:
            with self.subTest(text=text):
                self.assert_run(["missing", text], b"", NOT_A_SIZE, 1)

    def test_too_big_part_sizes(self):
        for text in ["18446744073709551616", "18446744073709551620", "99999999999999999999",
                     "1" * 40]:
            with self.subTest(text=text):
                self.assert_run(["missing", text], b"", TOO_BIG, 1)

    def test_only_the_first_bad_part_size_is_reported(self):
        self.assert_run(["missing", "1", "x", "99999999999999999999"], b"", NOT_A_SIZE, 1)
        self.assert_run(["missing", "1", "99999999999999999999", "x"], b"", TOO_BIG, 1)

    def test_largest_part_size_passes_and_meets_the_end(self):
        self.fixture("abc", b"abc")
        self.assert_run(["abc", "18446744073709551615"],
                        HEADER + row(1, b"abc"), b"abc: End of file.\n", 1)

    def test_missing_file(self):
        self.assert_run(["missing"], b"", b"missing: " + NO_SUCH_FILE + b"\n", 1)
        self.assert_run(["missing", "5", "0"], b"", b"missing: " + NO_SUCH_FILE + b"\n", 1)

    def test_names_with_any_characters(self):
        # Cyrillic, Greek and CJK: outside every single-byte code page.
        name = "файл-λ-日本.bin"
        self.fixture(name, b"abc")
        self.assert_run([name, "1"], HEADER + row(1, b"a") + row(2, b"bc"), b"", 0)
        self.assert_run(["missing-λ"], b"", "missing-λ: ".encode() + NO_SUCH_FILE + b"\n", 1)

    @posix_only
    def test_status_that_cannot_be_got(self):
        self.fixture("abc", b"abc")
        self.assert_run(["abc/inside"], b"",
                        b"abc/inside: " + os.strerror(errno.ENOTDIR).encode() + b"\n", 1)

    @posix_only
    def test_file_that_cannot_be_opened(self):
        # A socket has a status but refuses to be opened, also for root.
        server = socket.socket(socket.AF_UNIX)
        self.addCleanup(server.close)
        server.bind(os.path.join(self.dir, "sock"))
        self.assert_run(["sock"], b"", b"sock: " + os.strerror(errno.ENXIO).encode() + b"\n", 1)

    @posix_only
    def test_unreadable_file(self):
        if os.geteuid() == 0:
            self.skipTest("root can open any file")
        self.fixture("locked", b"abc")
        os.chmod(os.path.join(self.dir, "locked"), 0)
        self.assert_run(["locked"], b"",
                        b"locked: " + os.strerror(errno.EACCES).encode() + b"\n", 1)


class Report(SlicesumTest):
    def test_abc_example_table(self):
        self.fixture("abc", b"abc")
        self.assert_run(["abc", "0"], (
            b" #        Size   CRC-32                        MD5/SHA-1\n"
            b" 1           0 00000000 d41d8cd98f00b204e9800998ecf8427e\n"
            b"                da39a3ee5e6b4b0d3255bfef95601890afd80709\n"
            b" 2           3 352441c2 900150983cd24fb0d6963f7d28e17f72\n"
            b"                a9993e364706816aba3e25717850c26c9cd0d89d\n"), b"", 0)

    def test_whole_file_as_one_part(self):
        self.fixture("abc", b"abc")
        self.assert_run(["abc"], HEADER + row(1, b"abc"), b"", 0)
        self.fixture("digits", b"123456789")
        # The check value of CRC-32/ISO-HDLC, written out rather than computed.
        self.assert_run(["digits"], HEADER +
                        b" 1           9 cbf43926 25f9e794323b453885f5181f1b624d0b\n"
                        b"                f7c3bc1d808e04732adf679965ccc34ca7ae3441\n", b"", 0)

    def test_parts_past_the_end(self):
        self.fixture("abc", b"abc")
        self.assert_run(["abc", "2", "5"], HEADER + row(1, b"ab") + row(2, b"c"),
                        b"abc: End of file.\n", 1)

    def test_part_plans_on_a_small_file(self):
        data = bytes(range(256)) * 4
        for sizes in [
            [100],              # then the remainder
            [100, 0, 200],      # a part of no bytes in the middle
            [1024],             # exactly the file: no remainder
            [1000, 24, 0],      # a trailing 0 still prints its row
            [1024, 1],          # starts at the end: no row, end of file
            [1024, 5, 7],       # later sizes are ignored
            [1000, 25],         # one byte past the end
            [0, 0],
        ]:
            with self.subTest(sizes=sizes):
                self.assert_like_oracle("small", data, sizes)

    def test_chunk_multiples_at_and_around_the_end(self):
        data = bytes((i * 7 + 3) & 0xFF for i in range(2 * 65536))
        for sizes in [[], [65536], [65536, 65536], [131072], [131071], [131073],
                      [65535, 65537], [65537, 65535], [131071, 1], [131071, 2],
                      [65536, 65536, 1], [65536, 65537]]:
            with self.subTest(sizes=sizes):
                self.assert_like_oracle("two-chunks", data, sizes)

    def test_empty_file(self):
        self.fixture("empty", b"")
        self.assert_run(["empty"], b"", b"", 0)
        self.assert_run(["empty", "0"], HEADER + row(1, b""), b"", 0)
        self.assert_run(["empty", "5"], HEADER + row(1, b""), b"empty: End of file.\n", 1)
        self.assert_run(["empty", "0", "5"], HEADER + row(1, b""), b"empty: End of file.\n", 1)
        self.assert_run(["empty", "5", "0"], HEADER + row(1, b""), b"empty: End of file.\n", 1)

    def test_row_numbers_widen_past_99(self):
        data = bytes(range(101))
        self.fixture("hundred", data)
        out, err, status = self.run_slicesum("hundred", *["1"] * 100)
        self.assertEqual((out, err, status),
                         (on_platform(expected_run("hundred", data, [1] * 100)[0]), b"", 0))


class Inputs(SlicesumTest):
    """Inputs other than regular files: without a size, a block device's, a directory."""
    DATA = bytes((i * 31 + 7) & 0xFF for i in range(3 * 65536 + 17))
    PLANS = [
        [],                    # everything in one row
        [1000],                # a part, then the rest
        [65536, 65536],        # chunk-sized parts, then the rest
        [3 * 65536 + 17],      # exactly everything: no remainder row
        [3 * 65536 + 17, 0],   # a trailing 0 still prints its row
        [3 * 65536 + 18],      # one byte more than there is
        [3 * 65536 + 17, 5],   # a part that starts at the end
        [0],
    ]

    def assert_like_oracle_through_pipe(self, data, sizes):
        self.assert_run_with_input(["/dev/stdin", *map(str, sizes)], data,
                                   *expected_run("/dev/stdin", data, sizes, sized=False))

    def assert_run_with_input(self, args, data, out, err, status):
        self.assert_run(args, out, err, status, input=data)

    @posix_only
    def test_a_pipe_is_read_to_its_end(self):
        self.fixture("data", self.DATA)
        for sizes in self.PLANS:
            with self.subTest(sizes=sizes):
                self.assert_like_oracle_through_pipe(self.DATA, sizes)
                # The program prints for the pipe what it prints for a file of
                # the same bytes, with the file's name in messages.
                through_pipe = self.run_slicesum("/dev/stdin", *map(str, sizes), input=self.DATA)
                from_file = self.run_slicesum("data", *map(str, sizes))
                self.assertEqual(through_pipe,
                                 (from_file[0], from_file[1].replace(b"data:", b"/dev/stdin:"),
                                  from_file[2]))

    @posix_only
    def test_an_empty_pipe(self):
        # Not known to be empty beforehand, so no row of no bytes comes first.
        self.assert_run_with_input(["/dev/stdin"], b"", b"", b"", 0)
        self.assert_run_with_input(["/dev/stdin", "0"], b"", HEADER + row(1, b""), b"", 0)
        self.assert_run_with_input(["/dev/stdin", "5"], b"", b"", b"/dev/stdin: End of file.\n", 1)

    @posix_only
    def test_a_fifo(self):
        fifo = os.path.join(self.dir, "fifo")
        os.mkfifo(fifo)

        def feed():
            with open(fifo, "wb") as f:
                f.write(self.DATA)

        for sizes in [[], [70000]]:
            with self.subTest(sizes=sizes):
                writer = threading.Thread(target=feed)
                writer.start()
                try:
                    self.assert_run(["fifo", *map(str, sizes)],
                                    *expected_run("fifo", self.DATA, sizes, sized=False))
                finally:
                    writer.join()

    @posix_only
    def test_a_character_device(self):
        self.assert_run(["/dev/null"], b"", b"", 0)
        self.assert_run(["/dev/null", "0"], HEADER + row(1, b""), b"", 0)
        self.assert_run(["/dev/null", "1"], b"", b"/dev/null: End of file.\n", 1)

    @posix_only
    def test_a_block_device_has_the_device_size(self):
        if os.geteuid() != 0 or shutil.which("losetup") is None:
            self.skipTest("needs root and losetup for a loop device")
        image = self.fixture("image", self.DATA[:3 * 65536] + bytes(65536))
        attached = subprocess.run(["losetup", "--find", "--show", os.path.join(self.dir, image)],
                                  capture_output=True, text=True)
        if attached.returncode != 0:
            self.skipTest("no loop device here: " + attached.stderr.strip())
        device = attached.stdout.strip()
        self.addCleanup(subprocess.run, ["losetup", "--detach", device], check=True)
        data = self.DATA[:3 * 65536] + bytes(65536)
        for sizes in [[], [65536], [100000, 0], [4 * 65536], [4 * 65536 + 1]]:
            with self.subTest(sizes=sizes):
                self.assert_run([device, *map(str, sizes)], *expected_run(device, data, sizes))

    def test_a_directory_fails_before_any_row(self):
        # Windows refuses to open it at all.
        os.mkdir(os.path.join(self.dir, "folder"))
        is_a_directory = b"folder: " + reason(errno.EACCES if WINDOWS else errno.EISDIR) + b"\n"
        self.assert_run(["folder"], b"", is_a_directory, 1)
        self.assert_run(["folder", "0", "5"], b"", is_a_directory, 1)


class Failures(SlicesumTest):
    def test_read_error_in_the_middle_of_a_part(self):
        library = os.environ.get("SLICESUM_READ_FAULT_LIB")
        if not library:
            self.skipTest("no read fault library (SLICESUM_READ_FAULT_LIB)")
        data = bytes(range(256)) * 2048  # eight chunks
        self.fixture("data", data)
        log = os.path.join(self.dir, "fault.log")
        env = dict(os.environ, LD_PRELOAD=library, SLICESUM_FAULT_LOG=log)
        # Reads 1 and 2 make the first part; read 4 is the second of the
        # second part's four.
        self.assertEqual(self.run_slicesum("data", "100000", "200000", env=env),
                         (HEADER + row(1, data[:100000]) + row(2, data[100000:300000]) +
                          row(3, data[300000:]), b"", 0))
        self.assertEqual(self.run_slicesum("data", "100000", "200000",
                                           env=dict(env, SLICESUM_FAIL_READ="4")),
                         (HEADER + row(1, data[:100000]),
                          b"data: " + os.strerror(errno.EIO).encode() + b"\n", 1))
        with open(log) as f:
            self.assertEqual(f.read(), "closed\n")

    def run_into_full_device(self, *args):
        """(stderr, status) of a run whose standard output is /dev/full."""
        with open("/dev/full", "wb") as full:
            proc = subprocess.run(self.command(*args), cwd=self.dir, stdout=full,
                                  stderr=subprocess.PIPE, timeout=60)
        return proc.stderr, proc.returncode

    @posix_only
    def test_failed_writes_are_errors(self):
        self.fixture("abc", b"abc")
        self.assertEqual(self.run_into_full_device("abc"),
                         (b"slicesum: write error: " + os.strerror(errno.ENOSPC).encode() + b"\n", 1))

        def close_stdout():
            os.close(1)

        proc = subprocess.run(self.command("abc", "2", "5"), cwd=self.dir, stderr=subprocess.PIPE,
                              preexec_fn=close_stdout, timeout=60)
        # The rows could not be written, so that is the failure reported, not
        # the end of the file that came after them.
        self.assertEqual((proc.stderr, proc.returncode),
                         (b"slicesum: write error: " + os.strerror(errno.EBADF).encode() + b"\n", 1))

    @posix_only
    def test_a_run_that_prints_nothing_has_no_write_error(self):
        self.fixture("empty", b"")
        self.assertEqual(self.run_into_full_device("empty"), (b"", 0))


def read_fault_library(test):
    """The preloaded library's path, or the test is skipped."""
    library = os.environ.get("SLICESUM_READ_FAULT_LIB")
    if not library:
        test.skipTest("no read fault library (SLICESUM_READ_FAULT_LIB)")
    return library


@posix_only
class Faults(SlicesumTest):
    """Inputs that lie about their size or change while read, output that
    fails or is cut short, names that would drive the terminal, small limits."""
    DATA = bytes((i * 37 + 5) & 0xFF for i in range(200000))  # three chunks and a bit
    NO_SPACE = b"slicesum: write error: " + os.strerror(errno.ENOSPC).encode() + b"\n"

    def test_pseudo_files_are_read_to_their_end(self):
        # Their status says 0 bytes (/proc) or 4096 (/sys) whatever they hold.
        for path in ["/proc/version", "/sys/devices/system/cpu/online"]:
            if not os.path.isfile(path):
                continue
            with open(path, "rb") as f:
                data = f.read()
            for sizes in [[], [5], [len(data)], [len(data) + 1]]:
                with self.subTest(path=path, sizes=sizes):
                    self.assert_run([path, *map(str, sizes)],
                                    *expected_run(path, data, sizes, sized=False))

    def change_env(self, how, at_read, **extra):
        env = dict(os.environ, LD_PRELOAD=read_fault_library(self), SLICESUM_CHANGE=how,
                   SLICESUM_CHANGE_AT_READ=str(at_read),
                   SLICESUM_CHANGE_PATH=os.path.join(self.dir, "data"))
        env.update(extra)
        return env

    def test_a_file_that_changes_while_it_is_read(self):
        changed = b"data: file changed as we read it\n"
        flipped = bytes(255 - b for b in self.DATA)
        other = self.fixture("other", self.DATA)
        cases = [
            # (change, before read, part sizes, stdout, stderr, status)
            # Rewritten in place: the row is half old bytes and half new.
            ("rewrite", 2, [], HEADER + row(1, self.DATA[:65536] + flipped[65536:]), changed, 1),
            # Rows printed before the change stay.
            ("rewrite", 3, [70000], HEADER + row(1, self.DATA[:70000]) + row(2, flipped[70000:]),
             changed, 1),
            ("append", 2, [1000], expected_run("data", self.DATA, [1000])[0], changed, 1),
            # Shrunk under a part: that part meets the end, as ever.
            ("truncate", 2, [150000], HEADER + row(1, self.DATA[:100000]),
             b"data: End of file.\n", 1),
            # Another file renamed over the path leaves the open one as it was.
            ("replace", 2, [1000], *expected_run("data", self.DATA, [1000])[:2], 0),
        ]
        for how, at_read, sizes, out, err, status in cases:
            with self.subTest(how=how, at_read=at_read, sizes=sizes):
                self.fixture("data", self.DATA)
                self.fixture(other, bytes(len(self.DATA)))
                env = self.change_env(how, at_read,
                                      SLICESUM_CHANGE_SOURCE=os.path.join(self.dir, other))
                self.assertEqual(self.run_slicesum("data", *map(str, sizes), env=env),
                                 (out, err, status))

    def run_with_stdout(self, stdout, *args, env=None):
        proc = subprocess.run(self.command(*args), cwd=self.dir, stdout=stdout,
                              stderr=subprocess.PIPE, env=env, timeout=60)
        return proc.stderr, proc.returncode

    def test_the_first_failed_write_ends_the_run(self):
        self.fixture("abc", b"abc")
        self.fixture("data", self.DATA)
        with open("/dev/full", "wb") as full:
            # Two failures before: the write error, then the end of the file.
            self.assertEqual(self.run_with_stdout(full, "abc", "1", "1", "5"), (self.NO_SPACE, 1))
            # Nothing is hashed after the failure: the remainder's first read,
            # read 4, would fail if it were made.
            env = dict(os.environ, LD_PRELOAD=read_fault_library(self), SLICESUM_FAIL_READ="4")
            self.assertEqual(self.run_with_stdout(full, "data", "1", "1", "1", env=env),
                             (self.NO_SPACE, 1))

    def test_messages_come_after_the_rows_they_follow(self):
        self.fixture("abc", b"abc")
        log = os.path.join(self.dir, "log")
        with open(log, "wb") as f:
            proc = subprocess.run(self.command("abc", "2", "5"), cwd=self.dir, stdout=f,
                                  stderr=subprocess.STDOUT, timeout=60)
        with open(log, "rb") as f:
            self.assertEqual((f.read(), proc.returncode),
                             (HEADER + row(1, b"ab") + row(2, b"c") + b"abc: End of file.\n", 1))

    def test_a_finished_row_is_out_before_a_long_part(self):
        # Killed in the second part, a long one (a MiB or more): the first
        # part's row is in the file.
        data = self.DATA * 6
        self.fixture("data", data)
        out = os.path.join(self.dir, "out")
        env = dict(os.environ, LD_PRELOAD=read_fault_library(self), SLICESUM_KILL_AT_READ="3")
        with open(out, "wb") as f:
            proc = subprocess.run(self.command("data", "1000"), cwd=self.dir, stdout=f,
                                  stderr=subprocess.PIPE, env=env, timeout=60)
        with open(out, "rb") as f:
            self.assertEqual((f.read(), proc.returncode), (HEADER + row(1, data[:1000]), -15))

    def test_names_cannot_drive_the_terminal(self):
        for name, shown in [
            ("\x1b[2J\x1b]0;x\x07", rb"\033[2J\033]0;x\a"),
            ("two\nlines", rb"two\nlines"),
            ("tab\there\x7f", rb"tab\there\177"),
            ("", b""),
        ]:
            with self.subTest(name=name):
                self.assert_run([name], b"", shown + b": " + NO_SUCH_FILE + b"\n", 1)

    def test_small_limits(self):
        if WRAPPER_IN_USE:
            self.skipTest("the limits would be the wrapper's")
        import resource  # POSIX only, like the class
        self.fixture("data", self.DATA)

        def small_stack():
            resource.setrlimit(resource.RLIMIT_STACK, (72 * 1024, resource.RLIM_INFINITY))

        proc = subprocess.run(self.command("data", "70000"), cwd=self.dir, capture_output=True,
                              preexec_fn=small_stack, timeout=60)
        self.assertEqual((proc.stdout, proc.stderr, proc.returncode),
                         expected_run("data", self.DATA, [70000]))
        # No memory for the CRC engine: a message, before any row.
        env = dict(os.environ, LD_PRELOAD=read_fault_library(self), SLICESUM_FAIL_NEW="1")
        self.assertEqual(self.run_slicesum("data", "5", env=env),
                         (b"", b"slicesum: out of memory\n", 1))


WRAPPER_IN_USE = len(command("x")) > 2


def screen(stream):
    """The lines a terminal shows after receiving stream: a model of carriage
    return, line feed and "clear to the end of the line" (ESC [ K), which is
    all the program sends."""
    lines = [bytearray()]
    column = 0
    i = 0
    while i < len(stream):
        if stream.startswith(b"\x1b[K", i):
            del lines[-1][column:]
            i += 3
            continue
        byte = stream[i]
        if byte == 13:
            column = 0
        elif byte == 10:
            lines.append(bytearray())
            column = 0
        else:
            line = lines[-1]
            line.extend(b" " * (column + 1 - len(line)))
            line[column] = byte
            column += 1
        i += 1
    return [bytes(line) for line in lines]


# A line drawn at a terminal: the part, the bytes done of the total and the
# percentage, the throughput, the time left; for an input of no known size,
# only the first three without the total.
SIZED_LINE = re.compile(rb"part \d+: [\d.]+ [kM]?B of 2\.1 MB \(\d+%\), [\d.]+ [kM]?B/s, \d+:\d\d left")
UNSIZED_LINE = re.compile(rb"part \d+: [\d.]+ [kM]?B, [\d.]+ [kM]?B/s(\x1b|\r|$)")


@posix_only
class Progress(SlicesumTest):
    """At a terminal, a run of more than a second shows a progress line on
    standard error, which leaves nothing behind. The runs are made long by
    reads that each wait 50 ms: 2 MiB takes about 1.6 s."""
    DATA = bytes((i * 131 + 11) & 0xFF for i in range(2 * 1048576))

    def setUp(self):
        super().setUp()
        self.library = os.environ.get("SLICESUM_READ_FAULT_LIB")
        if not self.library:
            self.skipTest("no read fault library (SLICESUM_READ_FAULT_LIB)")
        self.fixture("data", self.DATA)

    def env(self, delay_ms=50, term="xterm"):
        return dict(os.environ, LD_PRELOAD=self.library, SLICESUM_READ_DELAY_MS=str(delay_ms),
                    TERM=term)

    def run_at_terminal(self, args, env, columns=80, stdout_on_terminal=True, input=None):
        """(what the terminal received, stdout when it went to a pipe, status).
        Standard error is the terminal; standard output too, unless not asked."""
        import fcntl  # POSIX only, like the class
        import pty
        import termios
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        proc = subprocess.Popen(self.command(*args), cwd=self.dir, env=env,
                                stdin=subprocess.PIPE if input is not None else subprocess.DEVNULL,
                                stdout=slave if stdout_on_terminal else subprocess.PIPE,
                                stderr=slave)
        os.close(slave)
        feeder = None
        if input is not None:
            def feed():
                with proc.stdin:
                    proc.stdin.write(input)
            feeder = threading.Thread(target=feed)
            feeder.start()
        received = bytearray()
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # EIO: every holder of the terminal has closed it
                break
            if not chunk:
                break
            received += chunk
        os.close(master)
        out = b""
        if proc.stdout:
            with proc.stdout:
                out = proc.stdout.read()
        if feeder:
            feeder.join()
        return bytes(received), out, proc.wait(timeout=300)

    def test_the_line_shows_and_leaves_nothing_behind(self):
        data_error = b"data: " + os.strerror(errno.EIO).encode() + b"\n"
        first_part = HEADER + row(1, self.DATA[:1000000])
        cases = [
            # (what, part sizes, TERM, columns, read that fails)
            ("a part, then the rest", ["1000000"], "xterm", 80, None),
            ("a terminal without the erase escape", ["1000000"], "dumb", 80, None),
            ("a part that meets the end", ["1000000", "5000000"], "xterm", 80, None),
            ("a terminal narrower than the line", [], "xterm", 30, None),
            # The line is up after read 20 or so; the message must not land on it.
            ("a read error", ["1000000"], "xterm", 80, 30),
        ]
        for what, sizes, term, columns, failing_read in cases:
            with self.subTest(what):
                env = self.env(term=term)
                if failing_read:
                    env["SLICESUM_FAIL_READ"] = str(failing_read)
                    out, err, expected_status = first_part, data_error, 1
                else:
                    out, err, expected_status = expected_run("data", self.DATA,
                                                             list(map(int, sizes)))
                received, _, status = self.run_at_terminal(["data", *sizes], env, columns=columns)
                self.assertEqual(status, expected_status)
                drawn = [piece.replace(b"\x1b[K", b"") for piece in received.split(b"\r")
                         if piece.startswith(b"part ")]
                self.assertTrue(drawn, received)
                if columns >= 80:
                    self.assertRegex(received, SIZED_LINE)
                # Never as wide as the terminal, where it would wrap.
                self.assertLess(max(map(len, drawn)), columns, drawn)
                shown = screen(received)
                if term == "dumb":
                    self.assertNotIn(b"\x1b", received)
                    shown = [line.rstrip(b" ") for line in shown]
                self.assertEqual(shown, screen(out + err))

    def test_an_input_of_no_known_size(self):
        received, out, status = self.run_at_terminal(["/dev/stdin", "100000"], self.env(),
                                                     stdout_on_terminal=False, input=self.DATA)
        self.assertEqual((out, status), expected_run("/dev/stdin", self.DATA, [100000],
                                                     sized=False)[::2])
        self.assertRegex(received, UNSIZED_LINE)
        self.assertNotRegex(received, rb" of ")
        self.assertEqual(screen(received), [b""])

    def test_nothing_is_shown_in_the_first_second(self):
        expected_out, _, _ = expected_run("data", self.DATA, [])
        received, _, status = self.run_at_terminal(["data"], self.env(delay_ms=0))
        self.assertEqual((received, status), (expected_out.replace(b"\n", b"\r\n"), 0))

    def test_a_background_job_draws_nothing(self):
        # A shell with job control, on the terminal as its controlling
        # terminal, runs the program in the foreground and as a background
        # job; only the first may draw, and the second must not erase either.
        import fcntl  # POSIX only, like the class
        import pty
        import termios

        def at_shell(script):
            master, slave = pty.openpty()

            def take_terminal():
                os.setsid()
                fcntl.ioctl(0, termios.TIOCSCTTY, 0)

            # The preload is for the program alone, not the shell (which
            # under qemu is not even of the program's processor).
            env = self.env()
            env["SLICESUM_TEST_PRELOAD"] = env.pop("LD_PRELOAD")
            proc = subprocess.Popen(["sh", "-c", script, "sh", *self.command("data")], cwd=self.dir,
                                    env=env, stdin=slave, stdout=slave, stderr=slave,
                                    preexec_fn=take_terminal)
            os.close(slave)
            received = bytearray()
            while True:
                try:
                    chunk = os.read(master, 65536)
                except OSError:
                    break
                if not chunk:
                    break
                received += chunk
            os.close(master)
            return bytes(received), proc.wait(timeout=300)

        received, status = at_shell('set -m; LD_PRELOAD=$SLICESUM_TEST_PRELOAD "$@" >/dev/null')
        self.assertEqual(status, 0)
        self.assertRegex(received, SIZED_LINE)
        self.assertEqual(at_shell('set -m; LD_PRELOAD=$SLICESUM_TEST_PRELOAD "$@" >/dev/null & wait $!'),
                         (b"", 0))

    def test_nothing_changes_when_standard_error_is_no_terminal(self):
        sizes = [1000000, 5000000]
        self.assertEqual(self.run_slicesum("data", *map(str, sizes), env=self.env()),
                         expected_run("data", self.DATA, sizes))


if __name__ == "__main__":
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
