#!/usr/bin/env python3
"""Inputs other than plain regular files: pipes, FIFOs, devices, pseudo-files
and message queues, which are read to their end; block devices, which have
the device's size; directories; and files whose status understates them.

Usage: cli_inputs_test.py PATH_TO_SLICESUM (see cli_harness.py)
"""
import ctypes
import errno
import os
import shutil
import subprocess
import threading

from cli_harness import CHANGED, FuseMount, SlicesumTest, main, posix_only, reason, windows_only
from slicesum_oracle import HEADER, WRAPPER, expected_run, row


class Inputs(SlicesumTest):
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

    @posix_only
    def test_a_pipe_is_read_to_its_end(self):
        self.fixture("data", self.DATA)
        for sizes in self.PLANS:
            with self.subTest(sizes=sizes):
                self.assert_run(["/dev/stdin", *map(str, sizes)],
                                *expected_run("/dev/stdin", self.DATA, sizes, sized=False),
                                input=self.DATA)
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
        self.assert_run(["/dev/stdin"], b"", b"", 0, input=b"")
        self.assert_run(["/dev/stdin", "0"], HEADER + row(1, b""), b"", 0, input=b"")
        self.assert_run(["/dev/stdin", "5"], b"", b"/dev/stdin: End of file.\n", 1, input=b"")

    @posix_only
    def test_a_fifo(self):
        fifo = self.path("fifo")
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
        data = self.DATA[:3 * 65536] + bytes(65536)
        image = self.fixture("image", data)
        attached = subprocess.run(["losetup", "--find", "--show", self.path(image)],
                                  capture_output=True, text=True)
        if attached.returncode != 0:
            self.skipTest("no loop device here: " + attached.stderr.strip())
        device = attached.stdout.strip()
        self.addCleanup(subprocess.run, ["losetup", "--detach", device], check=True)
        for sizes in [[], [65536], [100000, 0], [4 * 65536], [4 * 65536 + 1]]:
            with self.subTest(sizes=sizes):
                self.assert_run([device, *map(str, sizes)], *expected_run(device, data, sizes))

    def test_a_directory_fails_before_any_row(self):
        os.mkdir(self.path("folder"))
        is_a_directory = b"folder: " + reason(errno.EISDIR) + b"\n"
        self.assert_run(["folder"], b"", is_a_directory, 1)
        self.assert_run(["folder", "0", "5"], b"", is_a_directory, 1)

    @windows_only
    def test_a_named_pipe_is_read_to_its_end(self):
        # Standard input has no path on Windows, but a named pipe has one.
        tool = os.environ.get("SLICESUM_TEST_FILE_TOOL")
        if not tool:
            self.skipTest("no other Windows program (SLICESUM_TEST_FILE_TOOL)")
        name = "slicesum-test-%d" % os.getpid()
        server = subprocess.Popen([*WRAPPER, tool, "pipe", name], cwd=self.dir,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        try:
            self.assertEqual(server.stdout.readline().strip(), b"listening")
            self.assert_run(["\\\\.\\pipe\\" + name, "1"],
                            HEADER + row(1, b"a") + row(2, b"bc"), b"", 0)
        finally:
            server.stdout.close()
            server.wait(timeout=120)

    @windows_only
    def test_a_windows_device_has_no_size(self):
        # NUL, like /dev/null; COM1 and CON are devices too, which Wine
        # cannot show.
        self.assert_run(["NUL"], b"", b"", 0)
        self.assert_run(["NUL", "0"], HEADER + row(1, b""), b"", 0)
        self.assert_run(["NUL", "1"], b"", b"NUL: End of file.\n", 1)

    @posix_only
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

    @posix_only
    def test_a_message_queue_is_read_to_its_end(self):
        # A queue's status counts its messages' bytes; reading it gives a line
        # about the queue instead, shorter here.
        if os.geteuid() != 0:
            self.skipTest("mounting a queue file system needs root")
        mount_point = self.path("mqueue")
        os.mkdir(mount_point)
        if subprocess.run(["mount", "-t", "mqueue", "none", mount_point],
                          capture_output=True).returncode != 0:
            self.skipTest("no mqueue file system here")
        self.addCleanup(subprocess.run, ["umount", mount_point])
        libc = ctypes.CDLL(None, use_errno=True)
        libc.mq_open.restype = ctypes.c_int
        # The queues are the system's: a name of this run's own, since the
        # suite runs this test twice at once (again under valgrind).
        name = "slicesum-test-%d" % os.getpid()
        queue = libc.mq_open(b"/" + name.encode(), os.O_CREAT | os.O_WRONLY, 0o600, None)
        if queue < 0:
            self.skipTest("mq_open: " + os.strerror(ctypes.get_errno()))
        self.addCleanup(libc.mq_unlink, b"/" + name.encode())
        self.addCleanup(libc.mq_close, queue)
        self.assertEqual(libc.mq_send(queue, b"x" * 100, 100, 0), 0)
        path = os.path.join(mount_point, name)
        with open(path, "rb") as f:
            data = f.read()
        self.assertNotEqual(len(data), os.stat(path).st_size)
        self.assert_run([path], *expected_run(path, data, [], sized=False))


@posix_only
class LyingFileSystems(SlicesumTest):
    """Files of a FUSE file system (tests/fuse_fs.py) whose status says less
    than they hold."""

    def setUp(self):
        super().setUp()
        self.mount = FuseMount(self, self.path("fuse"))

    def test_a_file_longer_than_its_status_is_no_success(self):
        # The status says 1,000 bytes; reading gives 300,000.
        with open(os.path.join(self.mount.mount_point, "understated"), "rb") as f:
            data = f.read()
        self.assertEqual(len(data), 300000)
        path = "fuse/understated"
        for sizes in [[], [100], [1000], [400, 600]]:
            with self.subTest(sizes=sizes):
                out, _, _ = expected_run(path, data[:1000], sizes)
                self.assert_run([path, *map(str, sizes)], out, path.encode() + CHANGED, 1)


if __name__ == "__main__":
    main()
