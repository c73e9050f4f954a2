#!/usr/bin/env python3
"""The command line and the table: the usage text, every part-size verdict,
the messages about the file and how names appear in them, and the rows of
part plans on small files, byte for byte.

Usage: cli_command_line_test.py PATH_TO_SLICESUM (see cli_harness.py)
"""
import errno
import os
import shutil
import socket
import subprocess

from cli_harness import (NO_SUCH_FILE, NOT_A_SIZE, TOO_BIG, USAGE, WRAPPER_IN_USE, SlicesumTest,
                         main, on_platform, part_size_cases, posix_only, reason, windows_only)
from slicesum_oracle import HEADER, WINDOWS, WRAPPER, expected_run, row


class CommandLine(SlicesumTest):
    def test_no_argument_prints_usage(self):
        self.assert_run([], b"", USAGE, 1)

    def test_every_part_size_case(self):
        # The file does not exist: a bad part size is what gets reported,
        # before the file is touched; a good one meets the missing file.
        verdicts = {"ok": b"missing: " + NO_SUCH_FILE + b"\n", "not-a-size": NOT_A_SIZE,
                    "too-big": TOO_BIG}
        for text, verdict, _ in part_size_cases():
            if b"\0" in text:
                continue  # no argument holds a NUL
            with self.subTest(text=text):
                self.assert_run(["missing", text], b"", verdicts[verdict], 1)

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
        # An empty or blank name names no file, on every system (Windows'
        # GetFullPathNameW fails on them without saying why).
        for name in ["", " ", "  "]:
            with self.subTest(name=name):
                self.assert_run([name], b"", name.encode() + b": " + NO_SUCH_FILE + b"\n", 1)

    def test_a_name_like_an_option_that_names_no_file_gets_the_usage_text(self):
        # md5sum's habits (--help, -h, --version) meet a command line without
        # options: the reason, then the usage text; a file of such a name is
        # still read.
        for name in ["--help", "-h", "--version", "-"]:
            with self.subTest(name=name):
                self.assert_run([name], b"", name.encode() + b": " + NO_SUCH_FILE + b"\n" + USAGE,
                                1)
        self.assert_run(["--help", "5"], b"", b"--help: " + NO_SUCH_FILE + b"\n" + USAGE, 1)
        self.fixture("--help", b"abc")
        self.assert_run(["--help", "1"], HEADER + row(1, b"a") + row(2, b"bc"), b"", 0)
        # A name that names something that cannot be opened gets its reason
        # alone: it was no option. (A link to itself; Windows has no such.)
        if not WINDOWS:
            os.symlink("-secret", self.path("-secret"))
            self.assert_run(["-secret"], b"", b"-secret: " + reason(errno.ELOOP) + b"\n", 1)

    def test_names_with_any_characters(self):
        # Cyrillic, Greek and CJK: outside every single-byte code page.
        name = "файл-λ-日本.bin"
        self.fixture(name, b"abc")
        self.assert_run([name, "1"], HEADER + row(1, b"a") + row(2, b"bc"), b"", 0)
        self.assert_run(["missing-λ"], b"", "missing-λ: ".encode() + NO_SUCH_FILE + b"\n", 1)

    def test_names_cannot_drive_the_terminal(self):
        cases = [
            # C0 controls and DEL, by name where C has one.
            (b"\x1b[2J\x1b]0;x\x07", rb"\033[2J\033]0;x\a"),
            (b"two\nlines", rb"two\nlines"),
            (b"tab\there\x7f", rb"tab\there\177"),
            (b"", b""),
            # C1 controls in their UTF-8 form (CSI, NEL), which terminals obey.
            (b"a\xc2\x9b2Jb\xc2\x85c", rb"a\302\2332Jb\302\205c"),
            # Bytes of no well-formed UTF-8: a lone C1 byte, a cut sequence,
            # an overlong form, a surrogate, a lead byte past U+10FFFF.
            (b"x\x9by", rb"x\233y"),
            (b"cut\xe6\x97", rb"cut\346\227"),
            (b"\xc0\xaf", rb"\300\257"),
            (b"\xed\xa0\x80", rb"\355\240\200"),
            (b"\xf5\x80\x80\x80", rb"\365\200\200\200"),
            # Printable UTF-8 as given: U+00A0 follows the C1 range, and
            # U+10FFFF is the last code point; a backslash stays one.
            (b"\xc2\xa0\xf4\x8f\xbf\xbf", b"\xc2\xa0\xf4\x8f\xbf\xbf"),
            (b"dir\\name", b"dir\\name"),
        ]
        for name, shown in cases:
            if WINDOWS and (b"\\" in name or not is_utf8(name) or b"\n" in name):
                continue  # not a name a Windows program can be given
            with self.subTest(name=name):
                out, err, status = self.run_slicesum(name)
                if WINDOWS and name != b"dir\\name" and name != b"\xc2\xa0\xf4\x8f\xbf\xbf":
                    # Controls make no valid Windows name: the system's text
                    # for that follows the name, whatever its wording.
                    err = err[:len(shown) + 2] + NO_SUCH_FILE + b"\r\n"
                self.assertEqual((out, err, status),
                                 (b"", on_platform(shown + b": " + NO_SUCH_FILE + b"\n"), 1))

    @posix_only
    def test_a_message_goes_out_in_one_write(self):
        # A long name, escapes and all, in one message of one write, so that
        # messages of runs in parallel do not interleave: up to the longest
        # argument Linux takes (128 KiB), every byte of it escaped.
        if WRAPPER_IN_USE or shutil.which("strace") is None:
            self.skipTest("needs strace on the program itself")
        if os.environ.get("SLICESUM_TEST_SANITIZED"):
            self.skipTest("LeakSanitizer does not run under a tracer")
        too_long = reason(errno.ENAMETOOLONG)
        for name, shown, why in [
                ("/".join(["d\x1b" * 60] * 30) + "/missing", None, NO_SUCH_FILE),
                ("\x01" * 40000, b"\\001" * 40000, too_long),
                ("\x01" * 131071, b"\\001" * 131071, too_long)]:
            with self.subTest(length=len(name)):
                if shown is None:
                    shown = name.replace("\x1b", "\\033").encode()
                expected = shown + b": " + why + b"\n"
                self.assertGreater(len(expected), 4096)
                log = self.path("strace.log")
                proc = subprocess.run(["strace", "-e", "trace=write", "-o", log,
                                       *self.command(name)],
                                      cwd=self.dir, capture_output=True, timeout=60)
                self.assertEqual((proc.stderr, proc.returncode), (expected, 1))
                with open(log, "rb") as f:
                    writes = [line for line in f if line.startswith(b"write(2,")]
                self.assertEqual(len(writes), 1, writes)
                self.assertTrue(writes[0].endswith(b" = %d\n" % len(expected)), writes[0])

    @posix_only
    def test_a_message_without_memory_for_it_goes_out_whole(self):
        # Where the memory for a long name's message cannot be had, the
        # message still goes out, every byte, in several writes.
        if WRAPPER_IN_USE:
            self.skipTest("the wrapper's own memory would fail too")
        if os.environ.get("SLICESUM_TEST_SANITIZED"):
            self.skipTest("AddressSanitizer's allocator cannot be made to fail")
        name = "\x01" * 40000
        env = self.fault_env(SLICESUM_FAIL_MALLOC_FROM=8192)
        self.assertEqual(self.run_slicesum(name, env=env),
                         (b"", b"\\001" * 40000 + b": " + reason(errno.ENAMETOOLONG) + b"\n", 1))

    @posix_only
    def test_status_that_cannot_be_got(self):
        self.fixture("abc", b"abc")
        self.assert_run(["abc/inside"], b"", b"abc/inside: " + reason(errno.ENOTDIR) + b"\n", 1)

    @posix_only
    def test_file_that_cannot_be_opened(self):
        # A socket has a status but refuses to be opened, also for root.
        server = socket.socket(socket.AF_UNIX)
        self.addCleanup(server.close)
        server.bind(self.path("sock"))
        self.assert_run(["sock"], b"", b"sock: " + reason(errno.ENXIO) + b"\n", 1)

    @posix_only
    def test_unreadable_file(self):
        if os.geteuid() == 0:
            self.skipTest("root can open any file")
        self.fixture("locked", b"abc")
        os.chmod(self.path("locked"), 0)
        self.assert_run(["locked"], b"", b"locked: " + reason(errno.EACCES) + b"\n", 1)


@windows_only
class WindowsNames(SlicesumTest):
    """Windows paths that open, which a status by path refused: past 260
    characters, in the \\\\?\\ form, with a trailing backslash."""

    def windows_path(self, *parts):
        """The fixture folder (Z: under Wine) and parts, as a Windows path."""
        return "\\".join(["Z:" + self.dir.replace("/", "\\"), *parts])

    def run_with_short_paths(self, *args, folder=None):
        """A run of the test build whose open fails, as Windows without long
        paths does, for a name whose full path reaches 260 characters, unless
        the name is in the \\\\?\\ form; started in folder (a Windows path)
        when given."""
        shimmed = os.environ.get("SLICESUM_TEST_READ_SHIM")
        if not shimmed:
            self.skipTest("no test build with the shim (SLICESUM_TEST_READ_SHIM)")
        env = dict(os.environ, SLICESUM_SHORT_PATHS="1")
        if folder:
            env["SLICESUM_CHDIR"] = folder
        proc = subprocess.run([*WRAPPER, shimmed, *args], cwd=self.dir, capture_output=True,
                              env=env, timeout=120)
        return proc.stdout, proc.stderr, proc.returncode

    def test_paths_past_260_characters(self):
        folders = ["d%02d" % i + "x" * 46 for i in range(6)]
        os.makedirs(self.path("/".join(folders)))
        self.fixture("/".join([*folders, "file"]), b"abc")
        relative = "\\".join([*folders, "file"])
        self.assertGreater(len(relative), 260)
        rows = HEADER + row(1, b"a") + row(2, b"bc")
        for name in [relative, self.windows_path(*folders, "file"),
                     "\\\\?\\" + self.windows_path(*folders, "file")]:
            with self.subTest(name=name):
                self.assert_run([name, "1"], rows, b"", 0)
                self.assertEqual(self.run_with_short_paths(name, "1"),
                                 (on_platform(rows), b"", 0))

    def test_full_paths_around_260_characters(self):
        # Where the full path reaches 260 characters, the name goes in its
        # \\?\ form, which Windows without long paths needs: 259 opens as
        # it is, 260 and 261 only so.
        rows = on_platform(HEADER + row(1, b"a") + row(2, b"bc"))
        for length in [259, 260, 261]:
            with self.subTest(length=length):
                name = "f" * (length - len(self.windows_path("")))
                self.assertEqual(len(self.windows_path(name)), length)
                self.fixture(name, b"abc")
                self.assertEqual(self.run_with_short_paths(name, "1"), (rows, b"", 0))

    def test_messages_around_the_lengths_of_their_buffers(self):
        # A message goes out in one write with CR LF line ends, from a buffer
        # on the stack up to 256 bytes and a larger one beyond: whole at
        # every length around both.
        why = b": " + NO_SUCH_FILE + b"\n"
        for length in [255, 256, 257, 511, 512, 513]:
            with self.subTest(length=length):
                size = length - len(why)
                name = "\\".join(["m" * 200] * (size // 201) + ["n" * (size % 201 or 1)])
                name = name[:size] if len(name) >= size else name + "n" * (size - len(name))
                self.assertEqual(len(name) + len(why), length)
                self.assert_run([name], b"", name.encode() + why, 1)

    def test_a_short_name_in_a_deep_folder(self):
        # The name is short, its full path is not: that decides.
        folders = ["d%02d" % i + "x" * 46 for i in range(6)]
        deep = self.path("/".join(folders))
        os.makedirs(deep)
        with open(os.path.join(deep, "file"), "wb") as f:
            f.write(b"abc")
        self.assertEqual(self.run_with_short_paths("file", "1",
                                                   folder=self.windows_path(*folders)),
                         (on_platform(HEADER + row(1, b"a") + row(2, b"bc")), b"", 0))

    def test_a_directory_with_a_trailing_backslash(self):
        os.mkdir(self.path("sub"))
        for name in ["sub", "sub\\", self.windows_path("sub") + "\\"]:
            with self.subTest(name=name):
                self.assert_run([name], b"", name.encode() + b": " + reason(errno.EISDIR) + b"\n", 1)


def is_utf8(name):
    try:
        name.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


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


if __name__ == "__main__":
    main()
