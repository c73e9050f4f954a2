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

from cli_harness import (CHANGED, WRAPPER_IN_USE, FuseMount, SlicesumTest, main, on_platform,
                         open_terminal, posix_only, reason, windows_only)
from slicesum_oracle import HEADER, WINDOWS, WRAPPER, expected_run, row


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
    def test_the_same_bytes_give_the_same_rows_whatever_the_input(self):
        # The empty and end-of-file rules, each case as a file, through a
        # pipe, a FIFO and a socket on standard input, and as a block device
        # where a loop device can be had (whole sectors only): the same
        # rows and status, the input's name in the messages.
        cases = [
            (b"", []), (b"", [0]), (b"", [5]), (b"", [0, 5]), (b"", [5, 0]), (b"", [0, 0]),
            (b"abc", [0]), (b"abc", [3]), (b"abc", [3, 0]), (b"abc", [2, 5]), (b"abc", [3, 1]),
            (b"abc", [4]), (self.DATA[:65536], [65536]), (self.DATA[:65536], [65535, 2]),
            (self.DATA[:1024], [512, 512, 1]), (self.DATA[:1024], [1024, 0]),
        ]
        for data, sizes in cases:
            self.fixture("data", data)
            want = self.run_slicesum("data", *map(str, sizes))
            self.assertEqual(want, expected_run("data", data, sizes))
            for kind, got in self.runs_of_every_kind(data, sizes):
                with self.subTest(data=data[:8], size=len(data), sizes=sizes, kind=kind):
                    name = got[1].split(b": ")[0] + b":" if got[1] else b"data:"
                    self.assertEqual(got, (want[0], want[1].replace(b"data:", name), want[2]))

    def runs_of_every_kind(self, data, sizes):
        """(kind, (stdout, stderr, status)) of the run over data through a
        pipe, a FIFO, a socket and a loop device where one can be had."""
        import socket
        args = list(map(str, sizes))
        yield "pipe", self.run_slicesum("/dev/stdin", *args, input=data)
        fifo = self.path("fifo")
        if not os.path.exists(fifo):
            os.mkfifo(fifo)
        def feed():
            with open(fifo, "wb") as f:
                f.write(data)

        writer = threading.Thread(target=feed)
        writer.start()
        try:
            yield "fifo", self.run_slicesum("fifo", *args)
        finally:
            writer.join()
        ours, theirs = socket.socketpair()
        feeder = threading.Thread(target=lambda: (ours.sendall(data), ours.shutdown(socket.SHUT_WR)))
        feeder.start()
        try:
            yield "socket", self.run_slicesum("/dev/stdin", *args, stdin=theirs)
        finally:
            feeder.join()
            ours.close()
            theirs.close()
        if len(data) % 512 == 0 and os.geteuid() == 0 and shutil.which("losetup"):
            attached = subprocess.run(["losetup", "--find", "--show", self.path("data")],
                                      capture_output=True, text=True)
            if attached.returncode == 0:
                device = attached.stdout.strip()
                try:
                    yield "block device", self.run_slicesum(device, *args)
                finally:
                    subprocess.run(["losetup", "--detach", device], check=True)

    @posix_only
    def test_standard_input_that_is_a_socket_is_read_like_a_pipe(self):
        # As inetd, socat and systemd's socket units hand it over, by each
        # of its names; another socket's path keeps the system's reason.
        import socket
        for name in ["/dev/stdin", "/dev/fd/0", "/proc/self/fd/0"]:
            with self.subTest(name=name):
                ours, theirs = socket.socketpair()
                ours.sendall(self.DATA)
                ours.shutdown(socket.SHUT_WR)
                self.assertEqual(self.run_slicesum(name, "1000", stdin=theirs),
                                 expected_run(name, self.DATA, [1000], sized=False))
                ours.close()
                theirs.close()
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(self.path("sock"))
        self.addCleanup(listener.close)
        self.assert_run(["sock"], b"", b"sock: " + reason(errno.ENXIO) + b"\n", 1)

    @posix_only
    def test_sockets_that_are_no_stream_are_refused(self):
        # A read of a datagram or packet socket takes one message and the
        # system drops the rest of it, so a part of 1,000 bytes would lose
        # 2,000 of a message of 3,000; a listening socket holds no bytes.
        # Each is refused before any row.
        import socket
        no_stream = b"/dev/stdin: a socket of messages, not a stream of bytes\n"
        pairs = {kind: socket.socketpair(socket.AF_UNIX, kind)
                 for kind in [socket.SOCK_SEQPACKET, socket.SOCK_DGRAM]}
        udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        udp.bind(("127.0.0.1", 0))
        sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sender.connect(udp.getsockname())
        pairs["udp"] = (sender, udp)
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(self.path("listening"))
        listener.listen()
        cases = [(kind, theirs, no_stream) for kind, (_, theirs) in pairs.items()]
        cases.append(("listening", listener,
                      b"/dev/stdin: a listening socket, not a stream of bytes\n"))
        try:
            for kind, stdin, message in cases:
                with self.subTest(kind=kind):
                    if kind != "listening":
                        pairs[kind][0].send(self.DATA[:3000])
                    self.assertEqual(self.run_slicesum("/dev/stdin", "1000", stdin=stdin),
                                     (b"", message, 1))
        finally:
            for pair in pairs.values():
                for end in pair:
                    end.close()
            listener.close()

    @posix_only
    def test_a_non_blocking_socket_is_waited_for(self):
        # A socket unit may hand over a non-blocking socket: a read that
        # finds nothing yet waits for the bytes, to the end.
        import socket
        import time
        ours, theirs = socket.socketpair()
        theirs.setblocking(False)

        def feed():
            for at in range(0, len(self.DATA), 50000):
                time.sleep(0.1)
                ours.sendall(self.DATA[at:at + 50000])
            ours.shutdown(socket.SHUT_WR)

        feeder = threading.Thread(target=feed)
        feeder.start()
        try:
            self.assertEqual(self.run_slicesum("/dev/stdin", "1000", stdin=theirs),
                             expected_run("/dev/stdin", self.DATA, [1000], sized=False))
        finally:
            feeder.join()
            ours.close()
            theirs.close()

    def test_output_that_is_the_input_is_refused(self):
        # `slicesum f >> f`: the table would go into the bytes it is made
        # of, so nothing is read or written, as cat refuses. Standard error
        # appended to the input is the program's own descriptor, no writer
        # of another process: the rows, and the file as it was.
        for data, sizes in [(b"", []), (b"abc", []), (b"abc", ["1"])]:
            with self.subTest(data=data, sizes=sizes):
                self.fixture("f", data)
                with open(self.path("f"), "ab") as out:
                    self.assertEqual(self.run_with_stdout(out, "f", *sizes),
                                     (on_platform(b"f: input file is output file\n"), 1))
                with open(self.path("f"), "rb") as f:
                    self.assertEqual(f.read(), data)
        # The same for standard input opened for reading and writing on it
        # (`slicesum f <>f`).
        for stream in ["stderr", "stdin"]:
            with self.subTest(stream=stream):
                self.fixture("f", b"abc")
                with open(self.path("f"), "ab" if stream == "stderr" else "r+b") as own:
                    streams = {"stderr": subprocess.DEVNULL, "stdin": subprocess.DEVNULL,
                               stream: own}
                    proc = subprocess.run(self.command("f", "1"), cwd=self.dir,
                                          stdout=subprocess.PIPE, timeout=60, **streams)
                self.assertEqual((proc.stdout, proc.returncode),
                                 (on_platform(expected_run("f", b"abc", [1])[0]), 0))
                with open(self.path("f"), "rb") as f:
                    self.assertEqual(f.read(), b"abc")
        # The output opened by a Windows program (cmd's redirection), as on
        # Windows, not handed over from Linux as above.
        with self.subTest("cmd's redirection"):
            if not WINDOWS:
                self.skipTest("a Windows program's redirection")
            self.fixture("f", b"abc")
            program = "Z:" + self.command()[-1].replace("/", "\\")
            proc = subprocess.run([*WRAPPER, "cmd", "/c", program + " f 1 >> f"], cwd=self.dir,
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
            self.assertEqual(proc.returncode, 1, proc.stderr)
            self.assertIn(b"f: input file is output file", proc.stderr)
            with open(self.path("f"), "rb") as f:
                self.assertEqual(f.read(), b"abc")

    def test_output_that_is_the_input_among_devices_and_file_systems(self):
        # One block device on both sides, under its node or another node of
        # its device number, is refused and left as it was. /dev/null on
        # both sides is never refused, nor are two files of two file
        # systems that happen to have one inode number (two tmpfs mounts;
        # Wine gives the one it hands over from Linux no volume serial, and
        # each the same index).
        import stat
        import time
        with self.subTest("/dev/null"), open("/dev/null", "wb") as null:
            if WINDOWS:
                self.skipTest("a POSIX device")
            self.assertEqual(self.run_with_stdout(null, "/dev/null", "0"), (b"", 0))
        data = self.DATA[:131072]
        with self.subTest("a block device"):
            if WINDOWS:
                self.skipTest("a POSIX device")
            self.fixture("img", data)
            device = self.loop_device("img")
            twin = self.path("twin")
            os.mknod(twin, stat.S_IFBLK | 0o600, os.stat(device).st_rdev)
            for name in [device, twin]:
                with open(device, "ab") as out:
                    self.assertEqual(self.run_with_stdout(out, name, "1000"),
                                     (name.encode() + b": input file is output file\n", 1))
            with open(device, "rb") as f:
                self.assertEqual(f.read(), data)
        with self.subTest("two file systems"):
            if os.geteuid() != 0:
                self.skipTest("needs root to mount tmpfs")
            for mount in ["a", "b"]:
                os.mkdir(self.path(mount))
                if subprocess.run(["mount", "-t", "tmpfs", "slicesum-test", self.path(mount)],
                                  capture_output=True).returncode != 0:
                    self.skipTest("tmpfs cannot be mounted here")
                self.addCleanup(subprocess.run, ["umount", self.path(mount)], check=True)
                self.fixture(mount + "/f", mount.encode())
                time.sleep(0.05)  # times of their own, as two files made apart have
            if os.stat(self.path("a/f")).st_ino != os.stat(self.path("b/f")).st_ino:
                self.skipTest("the two files got two inode numbers")
            with open(self.path("b/f"), "ab") as out:
                self.assertEqual(self.run_with_stdout(out, "a/f"), (b"", 0))
            with open(self.path("b/f"), "rb") as f:
                self.assertEqual(f.read(), b"b" + on_platform(expected_run("a/f", b"a", [])[0]))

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
        self.assert_run(["/dev/null", "1"], HEADER + row(1, b""), b"/dev/null: End of file.\n", 1)

    @posix_only
    def test_a_terminal_is_read_to_its_end_once(self):
        # Standard input a terminal: a line, then Ctrl-D, the terminal's
        # end. Part 4 meets it, and nothing reads the terminal again after
        # it, where a read would wait for more typing.
        master, slave = open_terminal()
        try:
            proc = subprocess.Popen(self.command("/dev/stdin", *["1"] * 5), cwd=self.dir,
                                    stdin=slave, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            os.write(master, b"ab\n\x04")
            try:
                out, err = proc.communicate(timeout=10)
            finally:
                proc.kill()
        finally:
            os.close(slave)
            os.close(master)
        out_rows, _, _ = expected_run("/dev/stdin", b"ab\n", [1, 1, 1], sized=False)
        self.assertEqual((out, err, proc.returncode),
                         (on_platform(out_rows), on_platform(b"/dev/stdin: End of file.\n"), 1))

    @posix_only
    def test_a_block_device_has_the_device_size(self):
        data = self.DATA[:3 * 65536] + bytes(65536)
        device = self.loop_device(self.fixture("image", data))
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
        self.assert_run(["NUL", "1"], HEADER + row(1, b""), b"NUL: End of file.\n", 1)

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
        # A message sent during the pass moves the queue's status, which is
        # no stamp of its bytes: no change.
        env = self.fault_env(SLICESUM_CHANGE="mq-send", SLICESUM_CHANGE_AT_READ=2,
                             SLICESUM_CHANGE_PATH=path)
        self.assert_run([path], *expected_run(path, data, [], sized=False), env=env)


@posix_only
class LyingFileSystems(SlicesumTest):
    """Files of a FUSE file system (tests/fuse_fs.py) whose status says less
    than they hold."""

    def setUp(self):
        super().setUp()
        self.mount = FuseMount(self, self.path("fuse"))

    def test_a_file_whose_status_says_0_bytes_is_read_to_its_end(self):
        # Every part, and the remainder after them, to the end.
        with open(os.path.join(self.mount.mount_point, "unsized"), "rb") as f:
            data = f.read()
        path = "fuse/unsized"
        for sizes in [[], [100], [400, 600], [65536, 65536]]:
            with self.subTest(sizes=sizes):
                self.assert_run([path, *map(str, sizes)],
                                *expected_run(path, data, sizes, sized=False))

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
        # A part past the size the plan was made for meets the end there:
        # the pass reads no further than that size.
        self.assert_run([path, "2000"], *expected_run(path, data[:1000], [2000]))


def cached_pages(path, offset, length):
    """How many pages of [offset, offset + length) of the file are in the
    page cache (mincore over a mapping, which reads nothing)."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.mmap.restype = ctypes.c_void_p
    libc.mmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_int,
                          ctypes.c_int, ctypes.c_long]
    libc.munmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t]
    libc.mincore.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_char_p]
    page = os.sysconf("SC_PAGESIZE")
    fd = os.open(path, os.O_RDONLY)
    try:
        view = libc.mmap(None, length, 1, 1, fd, offset)  # PROT_READ, MAP_SHARED
        if view in (None, ctypes.c_void_p(-1).value):
            raise OSError(ctypes.get_errno(), "mmap")
        resident = ctypes.create_string_buffer((length + page - 1) // page)
        told = libc.mincore(view, length, resident)
        libc.munmap(view, length)
        if told != 0:
            raise OSError(ctypes.get_errno(), "mincore")
        return sum(b & 1 for b in resident.raw)
    finally:
        os.close(fd)


@posix_only
class PageCache(SlicesumTest):
    """A run over a file larger than a quarter of the memory leaves the page
    cache as it found it: what was cached stays, what the run brought in
    goes. The fault library makes the memory small (SLICESUM_PHYS_PAGES)."""

    MIB = 1 << 20

    def test_a_large_input_leaves_the_cache_as_it_found_it(self):
        # Stretches cached before the run: one that ends off the stretches
        # the run looks at (4 MiB), one after an uncached gap, and one just
        # before the last 3 MiB and a byte, which the run's end must drop to
        # their last page. Where the cache cannot be looked at (no
        # mapping), the run drops all it read: from the first stretch
        # looked at, or from the twelfth (44 MiB on).
        if not hasattr(os, "posix_fadvise") or os.uname().sysname != "Linux":
            self.skipTest("Linux's page cache")
        if WRAPPER_IN_USE:
            self.skipTest("under an emulator, mappings and what mincore says of them are its own")
        page = os.sysconf("SC_PAGESIZE")
        mib = self.MIB
        size = 83 * mib + 1
        cached = [(0, 41 * mib), (64 * mib, 6 * mib), (78 * mib, 2 * mib)]
        uncached = [(41 * mib, 23 * mib), (70 * mib, 8 * mib), (80 * mib, 3 * mib + 1)]
        data = (bytes(range(256)) * (size // 256 + 1))[:size]
        path = self.path(self.fixture("large", data))
        for fail_from, looked_to in [(None, size), (1, 0), (12, 44 * mib)]:
            with self.subTest(fail_mmap_from=fail_from):
                settings = {"SLICESUM_PHYS_PAGES": 64 * mib // page}
                if fail_from is not None:
                    settings["SLICESUM_FAIL_MMAP"] = fail_from
                env = self.fault_env(**settings)
                kept = [s for s in cached if s[0] + s[1] <= looked_to]
                # The system may take cold pages of its own accord at any
                # moment (proactive reclaim, such as DAMON's pageout): a few
                # scattered pages, others each time, where a fault of the run
                # drops the same ones every time. So a shortfall in what
                # stays is tried again.
                for _ in range(4):
                    self.cache_only(path, cached)
                    before = [cached_pages(path, start, length) for start, length in kept]
                    self.assert_run(["large", "1000"], *expected_run("large", data, [1000]),
                                    env=env)
                    after = [cached_pages(path, start, length) for start, length in kept]
                    short = [(start, now, then) for (start, _), now, then
                             in zip(kept, after, before) if now < then]
                    if not short:
                        break
                self.assertEqual(short, [], "(start, cached after, cached before)")
                for start, length in [s for s in cached if s not in kept] + uncached:
                    self.assertLessEqual(cached_pages(path, start, length),
                                         length // page // 100)
                self.assertEqual(cached_pages(path, size - 1, 1), 0)

    def cache_only(self, path, stretches):
        """Leaves these (start, length) stretches of the file in the page
        cache and nothing else of it, or skips the test where that cannot be."""
        page = os.sysconf("SC_PAGESIZE")
        fd = os.open(path, os.O_RDONLY)
        try:
            os.fsync(fd)  # dirty pages are not dropped
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
            if cached_pages(path, 0, os.fstat(fd).st_size) != 0:
                self.skipTest("this file system keeps the pages it was told to drop")
            # Read without read-ahead, so that nothing past the stretches is cached.
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_RANDOM)
            for start, length in stretches:
                for at in range(start, start + length, 65536):
                    os.pread(fd, 65536, at)
                self.assertGreaterEqual(cached_pages(path, start, length),
                                        length // page * 99 // 100)
        finally:
            os.close(fd)

if __name__ == "__main__":
    main()
