#!/usr/bin/env python3
"""Faults: reads that fail, output that fails or is closed, files that
change while they are read, runs stopped in the middle, rows that wait,
small stacks and address spaces. Most faults are injected at a known read
by the preloaded fault library (tests/read_fault.cpp), so nothing depends
on timing.

Usage: cli_faults_test.py PATH_TO_SLICESUM (see cli_harness.py)
"""
import errno
import os
import shutil
import signal
import socket
import subprocess
import threading
import time

from cli_harness import (CHANGED, WRAPPER_IN_USE, FuseMount, SlicesumTest, main, on_platform,
                         posix_only, reason, windows_only)
from slicesum_oracle import HEADER, WRAPPER, expected_run, row

NO_SPACE = b"slicesum: write error: " + os.strerror(errno.ENOSPC).encode() + b"\n"


@posix_only
class ReadsAndWrites(SlicesumTest):
    DATA = bytes((i * 37 + 5) & 0xFF for i in range(200000))  # three chunks and a bit

    def test_read_error_in_the_middle_of_a_part(self):
        data = bytes(range(256)) * 2048  # eight chunks
        self.fixture("data", data)
        log = self.path("fault.log")
        env = self.fault_env(SLICESUM_FAULT_LOG=log)
        # Read 2 ends the first part and begins the second; read 4 is in the
        # middle of the second.
        self.assertEqual(self.run_slicesum("data", "100000", "200000", env=env),
                         (HEADER + row(1, data[:100000]) + row(2, data[100000:300000]) +
                          row(3, data[300000:]), b"", 0))
        self.assertEqual(self.run_slicesum("data", "100000", "200000",
                                           env=dict(env, SLICESUM_FAIL_READ="4")),
                         (HEADER + row(1, data[:100000]), b"data: " + reason(errno.EIO) + b"\n", 1))
        with open(log) as f:
            self.assertEqual(f.read(), "closed\n")
        # Parts hashed side by side, 16 to a chunk: read 2 fails where the
        # next group begins.
        self.assertEqual(self.run_slicesum("data", *["4096"] * 40,
                                           env=dict(env, SLICESUM_FAIL_READ="2")),
                         (HEADER + b"".join(row(k + 1, data[4096 * k:4096 * (k + 1)])
                                            for k in range(16)),
                          b"data: " + reason(errno.EIO) + b"\n", 1))
        # Read 9 is the change guard's, one past the end: its failure is
        # one too, after every row.
        self.assertEqual(self.run_slicesum("data", "100000", "200000",
                                           env=dict(env, SLICESUM_FAIL_READ="9")),
                         (HEADER + row(1, data[:100000]) + row(2, data[100000:300000]) +
                          row(3, data[300000:]), b"data: " + reason(errno.EIO) + b"\n", 1))
        # In the rest after the parts, of a file (its size known) and of a
        # pipe (read to its end): read 1 serves part 1, read 2 fails.
        for name, stdin in [("data", None), ("/dev/stdin", "pipe")]:
            with self.subTest(name=name):
                kwargs = {"input": data} if stdin else {}
                self.assertEqual(self.run_slicesum(name, "1", env=dict(env, SLICESUM_FAIL_READ="2"),
                                                   **kwargs),
                                 (HEADER + row(1, data[:1]),
                                  name.encode() + b": " + reason(errno.EIO) + b"\n", 1))

    def test_bytes_waiting_on_standard_input_change_nothing(self):
        # A file of one read, standard input a pipe that holds bytes: the
        # program reads neither them nor anything of its own there.
        self.fixture("abc", b"abc")
        self.assertEqual(self.run_slicesum("abc", input=b"\x02" * 1000),
                         expected_run("abc", b"abc", []))

    def test_failed_writes_are_errors(self):
        self.fixture("abc", b"abc")
        with open("/dev/full", "wb") as full:
            self.assertEqual(self.run_with_stdout(full, "abc"), (NO_SPACE, 1))
        # The rows could not be written, so that is the failure reported, not
        # the end of the file that came after them.
        self.assertEqual(self.run_with_stdout(None, "abc", "2", "5",
                                              preexec_fn=lambda: os.close(1)),
                         (b"slicesum: write error: " + reason(errno.EBADF) + b"\n", 1))

    def test_an_input_opened_as_descriptor_0(self):
        # Standard input closed (`slicesum abc <&-`): the file opens as
        # descriptor 0, which is the input like any other.
        self.fixture("abc", b"abc")
        self.assertEqual(self.run_slicesum("abc", "1", stdin=None, preexec_fn=lambda: os.close(0)),
                         expected_run("abc", b"abc", [1]))
        # Standard output closed too: the table's write fails, and no
        # output is taken for the input.
        self.assertEqual(self.run_with_stdout(None, "abc", "1",
                                              preexec_fn=lambda: (os.close(0), os.close(1))),
                         (b"slicesum: write error: " + reason(errno.EBADF) + b"\n", 1))

    def test_a_run_that_prints_nothing_has_no_write_error(self):
        # Standard output full, or closed (`slicesum empty >&-`): nothing
        # was to be written, and nothing failed.
        self.fixture("empty", b"")
        with open("/dev/full", "wb") as full:
            self.assertEqual(self.run_with_stdout(full, "empty"), (b"", 0))
        self.assertEqual(self.run_with_stdout(None, "empty", preexec_fn=lambda: os.close(1)),
                         (b"", 0))

    def test_an_error_reported_when_standard_output_is_closed(self):
        # The file system takes every write and fails at the close, as NFS
        # or a disk over its quota may: the table did not land.
        mount = FuseMount(self, self.path("fuse"))
        self.fixture("abc", b"abc")
        quota_error = b"slicesum: write error: " + reason(errno.EDQUOT) + b"\n"
        for args in [["abc"], ["abc", "1"]]:
            with self.subTest(args=args):
                out = os.path.join(mount.mount_point, "quota", "out-%d" % len(args))
                fd = os.open(out, os.O_WRONLY | os.O_CREAT, 0o644)
                try:
                    self.assertEqual(self.run_with_stdout(fd, *args), (quota_error, 1))
                finally:
                    try:
                        os.close(fd)  # this close fails as the program's did
                    except OSError:
                        pass

    def test_the_first_failed_write_ends_the_run(self):
        self.fixture("abc", b"abc")
        self.fixture("data", self.DATA)
        with open("/dev/full", "wb") as full:
            # Two failures before: the write error, then the end of the file.
            self.assertEqual(self.run_with_stdout(full, "abc", "1", "1", "5"), (NO_SPACE, 1))
            # Nothing is read after the failure: read 1 serves the three
            # parts, and every read may wait, so the rows go out before read
            # 2, which would fail if it were made.
            env = self.fault_env(SLICESUM_NOWAIT="wait", SLICESUM_FAIL_READ=2)
            self.assertEqual(self.run_with_stdout(full, "data", "1", "1", "1", env=env),
                             (NO_SPACE, 1))

    def test_a_non_blocking_output_gets_every_row(self):
        # Standard output a socket handed over non-blocking (a socket
        # unit's NonBlocking=yes), its reader a second late; and the inetd
        # form, one non-blocking socket that is standard input and output:
        # the program waits for room as it would on a blocking one, and the
        # reader gets every row. The flag stays as it was found.
        import fcntl
        import socket
        data = self.DATA[:4000]
        self.fixture("data", data)
        sizes = [1] * len(data)
        whole, _, _ = expected_run("data", data, sizes)
        for form in ["output", "inetd"]:
            with self.subTest(form=form):
                ours, theirs = socket.socketpair()
                theirs.setblocking(False)
                if form == "inetd":
                    ours.sendall(data)
                    ours.shutdown(socket.SHUT_WR)
                    args, stdin = ["/dev/stdin", *map(str, sizes)], theirs
                    expected = expected_run("/dev/stdin", data, sizes, sized=False)[0]
                else:
                    args, stdin, expected = ["data", *map(str, sizes)], subprocess.DEVNULL, whole
                proc = subprocess.Popen(self.command(*args), cwd=self.dir, stdout=theirs,
                                        stdin=stdin, stderr=subprocess.PIPE)
                time.sleep(1)
                # Up to the table's length: the socket's end stays open here,
                # for its flag to be looked at after the run.
                received = bytearray()
                ours.settimeout(60)
                while len(received) < len(expected) and (chunk := ours.recv(65536)):
                    received += chunk
                self.assertEqual((bytes(received), proc.stderr.read(), proc.wait(timeout=60)),
                                 (expected, b"", 0))
                self.assertTrue(fcntl.fcntl(theirs, fcntl.F_GETFL) & os.O_NONBLOCK)
                proc.stderr.close()
                ours.close()
                theirs.close()

    def test_a_reader_that_quits_early(self):
        # `slicesum data 1 1 ... | head -c 1000`, the reader late: once it
        # has gone, the run waiting for room ends at once, by SIGPIPE, as a
        # pipeline's writer does.
        self.fixture("data", self.DATA)
        reader, writer = os.pipe()
        proc = subprocess.Popen(self.command("data", *["1"] * 5000), cwd=self.dir,
                                stdin=subprocess.DEVNULL, stdout=writer, stderr=subprocess.PIPE)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        os.close(writer)
        time.sleep(0.5)  # the pipe full by then: the run waits for room
        os.read(reader, 1000)
        os.close(reader)
        status, err = proc.wait(timeout=10), proc.stderr.read()
        proc.stderr.close()
        self.assertEqual(status, -signal.SIGPIPE)
        if not WRAPPER_IN_USE:  # Valgrind reports on a process a signal ended
            self.assertEqual(err, b"")

    def test_a_message_to_a_full_non_blocking_pipe_waits_for_room(self):
        # Standard error a non-blocking pipe that another writer has
        # filled: the message waits for room, then goes out whole.
        import fcntl
        reader, writer = os.pipe()
        fcntl.fcntl(writer, fcntl.F_SETFL, fcntl.fcntl(writer, fcntl.F_GETFL) | os.O_NONBLOCK)
        filled = 0
        try:
            while True:
                filled += os.write(writer, b"x" * 65536)
        except BlockingIOError:
            pass
        proc = subprocess.Popen(self.command("missing"), cwd=self.dir, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=writer)
        os.close(writer)
        time.sleep(1)
        self.assertIsNone(proc.poll(), "it waits for room")
        # It waits; it does not spin (a wrapper's own start takes more).
        if not WRAPPER_IN_USE:
            with open("/proc/%d/stat" % proc.pid) as f:
                ticks = sum(map(int, f.read().rsplit(")", 1)[1].split()[11:13]))
            self.assertLess(ticks / os.sysconf("SC_CLK_TCK"), 0.2)
        received = bytearray()
        while chunk := os.read(reader, 65536):
            received += chunk
        os.close(reader)
        self.assertEqual((bytes(received[filled:]), proc.wait(timeout=60)),
                         (b"missing: " + reason(errno.ENOENT) + b"\n", 1))

    def test_messages_come_after_the_rows_they_follow(self):
        self.fixture("abc", b"abc")
        log = self.path("log")
        with open(log, "wb") as f:
            proc = subprocess.run(self.command("abc", "2", "5"), cwd=self.dir, stdout=f,
                                  stderr=subprocess.STDOUT, timeout=60)
        with open(log, "rb") as f:
            self.assertEqual((f.read(), proc.returncode),
                             (HEADER + row(1, b"ab") + row(2, b"c") + b"abc: End of file.\n", 1))


@posix_only
class RowsThatWait(SlicesumTest):
    """A finished row reaches standard output before the pass can block or
    be stopped for long."""
    DATA = bytes((i * 37 + 5) & 0xFF for i in range(200000))

    def run_into_file(self, args, env=None, **kwargs):
        out = self.path("out")
        with open(out, "wb") as f:
            proc = subprocess.run(self.command(*args), cwd=self.dir, stdout=f,
                                  stderr=subprocess.PIPE, env=env, timeout=60, **kwargs)
        with open(out, "rb") as f:
            return f.read(), proc.returncode

    def test_a_finished_row_is_kept_when_a_signal_ends_a_long_part(self):
        # Killed in the second part, a long one (a MiB or more): the first
        # part's row is in the file, written out by the signal's end.
        data = self.DATA * 6
        self.fixture("data", data)
        env = self.fault_env(SLICESUM_KILL_AT_READ=3)
        self.assertEqual(self.run_into_file(["data", "1000"], env=env),
                         (HEADER + row(1, data[:1000]), -15))

    def test_rows_go_out_before_a_read_that_may_wait_and_gather_otherwise(self):
        # Row 1 is finished in read 1; read 3 is not made: the process is
        # killed there by SIGKILL, which leaves no handler a chance to
        # write. Where read 2 would wait (a slow device; a file system that
        # cannot tell, as FUSE and NFS cannot), row 1 went out before it;
        # where the bytes are in the page cache, read 2 does not wait, and
        # row 1 still waited in the table for a larger write.
        self.fixture("data", self.DATA)
        first_row = HEADER + row(1, self.DATA[:10])
        cases = [({"SLICESUM_READ_DELAY_MS": 150}, first_row),
                 ({"SLICESUM_NOWAIT": "wait"}, first_row),
                 ({"SLICESUM_NOWAIT": "unsupported"}, first_row)]
        # (Under a wrapper the program may not get to ask: qemu passes no
        # RWF_NOWAIT on, and every read may wait there.)
        if self.reads_without_waiting(self.path("data")) and not WRAPPER_IN_USE:
            cases.append(({}, b""))
        for settings, out in cases:
            with self.subTest(settings=settings):
                env = self.fault_env(SLICESUM_KILL_AT_READ=3, SLICESUM_KILL_SIGNAL="KILL",
                                     **settings)
                self.assertEqual(self.run_into_file(["data", "10"], env=env),
                                 (out, -signal.SIGKILL))
        # A character device that always has bytes (/dev/zero) is asked
        # (poll) as a pipe is: its reads do not wait, and the rows gather.
        with self.subTest("a character device"):
            if WRAPPER_IN_USE:
                self.skipTest("the wrapper's own files are the first the fault library sees")
            env = self.fault_env(SLICESUM_KILL_AT_READ=3, SLICESUM_KILL_SIGNAL="KILL")
            self.assertEqual(self.run_into_file(["/dev/zero", "10"], env=env),
                             (b"", -signal.SIGKILL))
        # So is a socket that holds bytes: standard input one, its bytes
        # there before the run. The ten rows of read 1 and the last row go
        # out in one write at the end.
        with self.subTest("a socket"):
            ours, theirs = socket.socketpair()
            data = self.DATA[:150000]
            ours.sendall(data)
            ours.close()
            log = self.path("writes.log")
            sizes = [10] * 10
            with theirs:
                self.assertEqual(
                    self.run_slicesum("/dev/stdin", *map(str, sizes), stdin=theirs,
                                      env=self.fault_env(SLICESUM_STDOUT_LOG=log)),
                    expected_run("/dev/stdin", data, sizes, sized=False))
            with open(log) as f:
                self.assertEqual(len(f.readlines()), 1)
        # A block device's cached bytes are read without waiting too. (Its
        # cache lasts while it is open: the last close drops it.)
        with self.subTest("a block device"):
            device = self.loop_device("data")
            with open(device, "rb") as held:
                held.read()
                if self.reads_without_waiting(device) and not WRAPPER_IN_USE:
                    env = self.fault_env(SLICESUM_KILL_AT_READ=3, SLICESUM_KILL_SIGNAL="KILL")
                    self.assertEqual(self.run_into_file([device, "10"], env=env),
                                     (b"", -signal.SIGKILL))

    def test_a_row_waits_for_at_most_a_mebibyte_of_hashing(self):
        # 100 parts of one byte, one that ends with read 9, then 4 MiB more,
        # none of whose reads waits (a cached file): the rows gather, but
        # only until 16 more chunks have been read and hashed after read 1,
        # which finished the oldest, so they go out before read 18. SIGKILL
        # at read 17 finds them still waiting, at read 18 in the file; a
        # full disk (/dev/full) ends the run there, before read 18, which
        # would end it by SIGKILL.
        if WRAPPER_IN_USE:
            self.skipTest("qemu passes no RWF_NOWAIT on: every read may wait there")
        data = self.DATA[:100] + bytes(4 << 20)
        self.fixture("data", data)
        if not self.reads_without_waiting(self.path("data")):
            self.skipTest("this file system does not tell a read that would wait")
        with open(self.path("data"), "rb") as f:
            f.read()
        sizes = [1] * 100 + [9 * 65536 - 100]
        rows = expected_run("data", data[:9 * 65536], sizes)[0]
        sizes = list(map(str, sizes))
        for kill_at, out in [(17, b""), (18, rows)]:
            with self.subTest(kill_at=kill_at):
                env = self.fault_env(SLICESUM_KILL_AT_READ=kill_at, SLICESUM_KILL_SIGNAL="KILL")
                self.assertEqual(self.run_into_file(["data", *sizes], env=env),
                                 (out, -signal.SIGKILL))
        with self.subTest("a full disk"), open("/dev/full", "wb") as full:
            env = self.fault_env(SLICESUM_KILL_AT_READ=18, SLICESUM_KILL_SIGNAL="KILL")
            self.assertEqual(self.run_with_stdout(full, "data", *sizes, env=env), (NO_SPACE, 1))

    @staticmethod
    def reads_without_waiting(path):
        """Whether this file system tells a read that would wait
        (RWF_NOWAIT)."""
        fd = os.open(path, os.O_RDONLY)
        try:
            os.preadv(fd, [bytearray(16)], 0, os.RWF_NOWAIT)
            return True
        except OSError:
            return False
        finally:
            os.close(fd)

    def test_rows_go_out_in_large_writes_and_whole_to_a_pipe(self):
        # 3,000 parts of one byte: not a write a row, but the table in
        # writes of up to 64 KiB; to a pipe in writes of whole rows of at
        # most PIPE_BUF bytes, which a pipe keeps whole.
        import select
        data = self.DATA[:3000]
        self.fixture("data", data)
        sizes = [1] * len(data)
        whole, _, _ = expected_run("data", data, sizes)
        ends = row_ends(whole)
        for kind, most in [("file", 65536), ("pipe", select.PIPE_BUF)]:
            with self.subTest(kind=kind):
                log = self.path("writes-" + kind)
                env = self.fault_env(SLICESUM_STDOUT_LOG=log)
                self.assertEqual(self.run_into(kind, ["data", *map(str, sizes)], env), (whole, 0))
                with open(log) as f:
                    writes = [int(line) for line in f]
                self.assertLessEqual(max(writes), most)
                self.assertLessEqual(len(writes), len(whole) // (most - 256) + 1)
                if kind == "pipe":
                    done = 0
                    for n in writes:
                        done += n
                        self.assertIn(done, ends)

    def test_one_signal_ends_a_run_whose_reader_is_stuck(self):
        # `timeout 2 slicesum f 1 1 1 ... > fifo`, the reader asleep; a
        # socket whose reader takes nothing; a terminal stopped by Ctrl-S
        # (tcflow): the table fills the output, and the program waits for
        # room. One SIGTERM ends it at once, the pipe and the socket
        # holding whole rows (a terminal does not say how much it takes, so
        # only a prefix is promised there); so does a second signal right
        # behind the first. A socket's free room, as the system reports it,
        # counts the bookkeeping of what is queued, so a piece that fits it
        # may still wait partway: with a small send buffer, that is where
        # the signal comes.
        if WRAPPER_IN_USE:
            self.skipTest("the signal would end the wrapper")
        import socket
        import termios
        data = self.DATA[:3000]
        self.fixture("data", data)
        sizes = [1] * len(data)
        whole, _, _ = expected_run("data", data, sizes)
        ends = row_ends(whole)
        for kind in ["pipe", "socket", "small socket", "terminal"]:
            for signals in [1, 2]:
                with self.subTest(kind=kind, signals=signals):
                    if kind == "pipe":
                        reader, writer = os.pipe()
                    elif kind.endswith("socket"):
                        ours, theirs = socket.socketpair()
                        if kind == "small socket":
                            theirs.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4096)
                        reader, writer = ours.detach(), theirs.detach()
                    else:
                        reader, writer = open_raw_terminal()
                        termios.tcflow(writer, termios.TCOOFF)
                    proc = subprocess.Popen(self.command("data", *map(str, sizes)),
                                            cwd=self.dir, stdout=writer,
                                            stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
                    time.sleep(0.5)  # the output is full by then
                    # It waits; it does not spin.
                    with open("/proc/%d/stat" % proc.pid) as f:
                        ticks = sum(map(int, f.read().rsplit(")", 1)[1].split()[11:13]))
                    self.assertLess(ticks / os.sysconf("SC_CLK_TCK"), 0.3)
                    if kind == "terminal":
                        status, received = self.end_by_sigterm(proc, None, signals, timeout=1)
                        termios.tcflow(writer, termios.TCOON)
                        os.close(writer)
                        received = read_terminal(reader)
                    else:
                        os.close(writer)
                        status, received = self.end_by_sigterm(proc, reader, signals, timeout=1)
                    self.assertEqual(status, -signal.SIGTERM)
                    # Ended by the signal, not by a write that failed.
                    self.assertEqual(proc.stderr.read(), b"")
                    proc.stderr.close()
                    self.assertEqual(received, whole[:len(received)])
                    if kind != "terminal":
                        self.assertIn(len(received), ends)

    @staticmethod
    def end_by_sigterm(proc, reader, signals, timeout):
        """Sends proc SIGTERM signals times; (its status within timeout
        seconds, what the reader end of its pipe or socket holds then, when
        one is given)."""
        for _ in range(signals):
            proc.send_signal(signal.SIGTERM)
        try:
            status = proc.wait(timeout=timeout)
        finally:
            proc.kill()
        received = bytearray()
        while reader is not None and (chunk := os.read(reader, 65536)):
            received += chunk
        if reader is not None:
            os.close(reader)
        return status, bytes(received)

    def start_into_file(self, args, env=None):
        """The program started with its standard output in a file; the file's name."""
        out = self.path("out")
        with open(out, "wb") as f:
            self.proc = subprocess.Popen(self.command(*args), cwd=self.dir, stdout=f,
                                         stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                                         env=env)
        self.addCleanup(lambda: self.proc.poll() is None and self.proc.kill())
        return out

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def test_rows_are_out_while_a_read_or_the_close_stalls(self):
        # A file whose reads past byte 200,000 each wait 3 s (a failing disk
        # retrying, a stalled server), and one whose close waits 3 s: the
        # rows finished before are in the file at once, and a SIGTERM in the
        # wait (timeout, systemd) leaves them there.
        if WRAPPER_IN_USE:
            self.skipTest("the signal would end the wrapper")
        mount = FuseMount(self, self.path("fuse"))
        slow_read = bytes((i * 131 + 17) & 0xFF for i in range(300000))
        for name, sizes, rows in [("slowread", ["1000"], row(1, slow_read[:1000])),
                                  ("slowclose", ["1"], row(1, b"a") + row(2, b"bc"))]:
            with self.subTest(name=name):
                out = self.start_into_file([os.path.join(mount.mount_point, name), *sizes])
                time.sleep(1.5)
                self.assertEqual(self.read(out), HEADER + rows)
                self.proc.send_signal(signal.SIGTERM)
                self.assertEqual(self.proc.wait(timeout=30), -signal.SIGTERM)
                self.assertEqual(self.read(out), HEADER + rows)

    def test_a_signal_during_a_write_of_the_table_cuts_no_row(self):
        # Rows of parts of no bytes need no read, so they go out in batches
        # of the program's buffer. Each write to standard output takes 1,000
        # bytes at most, as a pipe to a slow reader does, and SIGTERM comes
        # right after the third: the batch under way still goes out whole,
        # so the output ends on a row with every row finished by then, on
        # every kind of standard output, and the status is the signal's.
        if WRAPPER_IN_USE:
            self.skipTest("the signal would end the wrapper")
        self.fixture("abc", b"abc")
        sizes = [0] * 100000
        whole, _, _ = expected_run("abc", b"abc", sizes)
        ends = row_ends(whole)
        # SIGTERM on every kind of output; on a file, every other signal
        # whose default ends the process (timers, limits, the user's and
        # the real-time ones), caught the same way.
        cases = [(kind, "TERM") for kind in ["file", "pipe", "socket", "terminal"]]
        cases += [("file", name) for name in ["ALRM", "USR1", "USR2", "VTALRM", "PROF", "XCPU",
                                              "XFSZ", "PWR", "RTMIN+1", "RTMAX"]]
        for kind, name in cases:
            with self.subTest(kind=kind, signal=name):
                number = {"RTMIN+1": signal.SIGRTMIN + 1, "RTMAX": signal.SIGRTMAX}.get(
                    name) or getattr(signal, "SIG" + name)
                env = self.fault_env(SLICESUM_STDOUT_WRITE_MAX=1000, SLICESUM_KILL_AT_STDOUT_WRITE=3,
                                     SLICESUM_KILL_SIGNAL=name)
                written, status = self.run_into(kind, ["abc", *map(str, sizes)], env)
                self.assertEqual(status, -number)
                self.assertEqual(written, whole[:len(written)])
                self.assertIn(len(written), ends)
                self.assertGreater(len(written), 3000)  # the rest of the batch too
                # and the run ended with that write: no row of a later one
                self.assertLess(len(written), 65536)

    def test_a_signal_while_rows_wait_for_a_pipe(self):
        # 200 rows finished in read 1 wait in the table (the reads do not
        # wait: a cached file), and SIGTERM comes at read 3, while the main
        # flow reads. The handler sends what the pipe takes at once: every
        # row, in several pieces, to a pipe with room; nothing, and at once,
        # to a pipe that is full, its reader asleep.
        if WRAPPER_IN_USE:
            self.skipTest("the signal would end the wrapper")
        data = self.DATA[:200] + bytes(3 * 65536)
        self.fixture("data", data)
        if not self.reads_without_waiting(self.path("data")):
            self.skipTest("this file system does not tell a read that would wait")
        with open(self.path("data"), "rb") as f:
            f.read()
        sizes = [1] * 200 + [3 * 65536]
        rows = expected_run("data", data[:200], sizes[:200])[0]
        for full in [False, True]:
            with self.subTest(full=full):
                reader, writer = os.pipe()
                filler = b""
                if full:
                    os.set_blocking(writer, False)
                    while True:
                        try:
                            filler += b"x" * os.write(writer, b"x" * 65536)
                        except BlockingIOError:
                            break
                    os.set_blocking(writer, True)
                env = self.fault_env(SLICESUM_KILL_AT_READ=3)
                proc = subprocess.Popen(self.command("data", *map(str, sizes)), cwd=self.dir,
                                        stdout=writer, stderr=subprocess.DEVNULL,
                                        stdin=subprocess.DEVNULL, env=env)
                os.close(writer)
                try:
                    status = proc.wait(timeout=5)
                finally:
                    proc.kill()
                received = bytearray()
                while chunk := os.read(reader, 65536):
                    received += chunk
                os.close(reader)
                self.assertEqual((bytes(received), status),
                                 (filler + (b"" if full else rows), -signal.SIGTERM))

    def test_short_writes_get_every_byte(self):
        # Each write to standard output takes all but one byte of the
        # table, the next that one byte: every byte arrives, on every kind
        # of output, and the run succeeds.
        self.fixture("abc", b"abc")
        whole, _, _ = expected_run("abc", b"abc", [1])
        env = self.fault_env(SLICESUM_STDOUT_WRITE_MAX=len(whole) - 1)
        for kind in ["file", "pipe", "socket", "terminal"]:
            with self.subTest(kind=kind):
                self.assertEqual(self.run_into(kind, ["abc", "1"], env), (whole, 0))

    def run_into(self, kind, args, env):
        """(what reached standard output, status) of a run whose standard
        output is a file, a pipe, a socket or a terminal."""
        import socket
        if kind == "file":
            out = self.path("out")
            with open(out, "wb") as f:
                status = subprocess.run(self.command(*args), cwd=self.dir, stdout=f,
                                        stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                                        env=env, timeout=60).returncode
            return self.read(out), status
        if kind == "pipe":
            proc = subprocess.run(self.command(*args), cwd=self.dir, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, env=env,
                                  timeout=60)
            return proc.stdout, proc.returncode
        if kind == "socket":
            ours, theirs = socket.socketpair()
        else:
            master, slave = open_raw_terminal()
        target = theirs.fileno() if kind == "socket" else slave
        proc = subprocess.Popen(self.command(*args), cwd=self.dir, stdout=target,
                                stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, env=env)
        received = bytearray()
        if kind == "socket":
            theirs.close()
            while chunk := ours.recv(65536):
                received += chunk
            ours.close()
        else:
            os.close(slave)
            received = read_terminal(master)
        return bytes(received), proc.wait(timeout=60)

    def test_a_signal_during_a_write_of_the_table_ends_the_run_once_it_is_out(self):
        # 600 parts of no bytes fill the table (at some 570 rows) before a
        # part of 2 GiB, whose reads do not wait (a sparse file, read once
        # so that the page cache holds it): a SIGTERM during the table's
        # first write ends the run once that write is out, not after the
        # long part, seconds later.
        if WRAPPER_IN_USE:
            self.skipTest("the signal would end the wrapper")
        big = self.path("big")
        with open(big, "wb") as f:
            f.truncate(2 << 30)
        with open(big, "rb", buffering=0) as f:
            while f.read(1 << 20):
                pass
        # SIGHUP too, the first of the ending signals by number.
        for name, number in [("TERM", signal.SIGTERM), ("HUP", signal.SIGHUP)]:
            with self.subTest(signal=name):
                env = self.fault_env(SLICESUM_STDOUT_WRITE_MAX=1000,
                                     SLICESUM_KILL_AT_STDOUT_WRITE=3, SLICESUM_KILL_SIGNAL=name)
                started = time.monotonic()
                written, status = self.run_into("file", ["big", *["0"] * 600, str(2 << 30)], env)
                self.assertEqual(status, -number)
                self.assertLess(time.monotonic() - started, 1.5)
                self.assertLess(len(written), 65536)

    def test_a_signal_with_the_pipes_reader_gone_ends_the_run_as_that_signal(self):
        # Rows waiting (the reads do not wait), the pipe's reader gone, and
        # SIGTERM in a long part: the pipe has no room (an error event,
        # not POLLOUT), so the handler writes nothing there, and the run
        # ends by SIGTERM, not by the SIGPIPE a write would have drawn.
        if WRAPPER_IN_USE:
            self.skipTest("the signal would end the wrapper")
        self.fixture("data", self.DATA)
        reader, writer = os.pipe()
        os.close(reader)
        env = self.fault_env(SLICESUM_KILL_AT_READ=3)
        proc = subprocess.run(self.command("data", "10"), cwd=self.dir, stdout=writer,
                              stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, env=env,
                              timeout=60)
        os.close(writer)
        self.assertEqual(proc.returncode, -signal.SIGTERM)

    def test_a_signal_ignored_at_the_start_stays_ignored(self):
        # nohup starts a command with SIGHUP ignored: a hang-up in the
        # middle of the run changes nothing; nor does any other signal the
        # program was started to ignore.
        data = bytes(range(256)) * 1024
        self.fixture("data", data)
        for name in ["HUP", "USR1"]:
            with self.subTest(signal=name):
                number = getattr(signal, "SIG" + name)
                env = self.fault_env(SLICESUM_KILL_AT_READ=2, SLICESUM_KILL_SIGNAL=name)
                proc = subprocess.run(self.command("data", "100000"), cwd=self.dir, env=env,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      stdin=subprocess.DEVNULL, timeout=60,
                                      preexec_fn=lambda: signal.signal(number, signal.SIG_IGN))
                self.assertEqual((proc.stdout, proc.stderr, proc.returncode),
                                 (HEADER + row(1, data[:100000]) + row(2, data[100000:]), b"", 0))

    def test_rows_are_out_before_a_read_that_may_block(self):
        # A pipe whose writer pauses: row 1 is finished, and is in the file
        # while the program waits for the rest of part 2.
        out = self.path("out")
        with open(out, "wb") as f:
            proc = subprocess.Popen(self.command("/dev/stdin", "3", "5"), cwd=self.dir,
                                    stdin=subprocess.PIPE, stdout=f, stderr=subprocess.PIPE)
            proc.stdin.write(b"abc")
            proc.stdin.flush()
            deadline = time.monotonic() + 30
            while os.path.getsize(out) == 0 and time.monotonic() < deadline:
                time.sleep(0.02)
            with open(out, "rb") as written:
                self.assertEqual(written.read(), HEADER + row(1, b"abc"))
            _, err = proc.communicate(b"defgh", timeout=60)
        self.assertEqual(err, b"")
        with open(out, "rb") as f:
            self.assertEqual((f.read(), proc.returncode),
                             (HEADER + row(1, b"abc") + row(2, b"defgh"), 0))


def open_raw_terminal():
    """A pseudo-terminal (master, slave) that passes bytes as written, no
    CR LF."""
    import pty
    import termios
    master, slave = pty.openpty()
    attributes = termios.tcgetattr(slave)
    attributes[1] &= ~termios.OPOST
    termios.tcsetattr(slave, termios.TCSANOW, attributes)
    return master, slave


def read_terminal(master):
    """Everything a terminal's master end receives until its slave end is
    closed everywhere; closes the master."""
    received = bytearray()
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO: every holder of the slave has closed it
            break
        if not chunk:
            break
        received += chunk
    os.close(master)
    return bytes(received)


def row_ends(table):
    """The offsets in a table at which a row ends (the header's with the
    first row's), and its start."""
    ends = {0, len(HEADER)}
    at = len(HEADER)
    while at < len(table):
        at = table.index(b"\n", table.index(b"\n", at) + 1) + 1
        ends.add(at)
    return ends


@posix_only
class ChangesUnderThePass(SlicesumTest):
    DATA = bytes((i * 37 + 5) & 0xFF for i in range(200000))

    def change_env(self, how, at_read, **extra):
        return self.fault_env(SLICESUM_CHANGE=how, SLICESUM_CHANGE_AT_READ=at_read,
                              SLICESUM_CHANGE_PATH=self.path("data"),
                              SLICESUM_CHANGE_SOURCE=self.path("other"), **extra)

    def test_a_file_that_changes_while_it_is_read(self):
        changed = b"data" + CHANGED
        flipped = bytes(255 - b for b in self.DATA)
        whole = expected_run("data", self.DATA, [1000])
        cases = [
            # (change, before read, part sizes, stdout, stderr, status)
            # Rewritten in place: the row is half old bytes and half new.
            ("rewrite", 2, [], HEADER + row(1, self.DATA[:65536] + flipped[65536:]), changed, 1),
            # Rows printed before the change stay.
            ("rewrite", 2, [65536], HEADER + row(1, self.DATA[:65536]) + row(2, flipped[65536:]),
             changed, 1),
            # Rewritten with the modification time set back and a second
            # link made: only the watch on the open file tells.
            ("rewrite-quietly", 2, [65536],
             HEADER + row(1, self.DATA[:65536]) + row(2, flipped[65536:]), changed, 1),
            ("append", 2, [1000], whole[0], changed, 1),
            # Shrunk under a part: that part meets the end, as ever.
            ("truncate", 2, [150000], HEADER + row(1, self.DATA[:100000]),
             b"data: End of file.\n", 1),
            # Shrunk before the rest after the parts got a byte: no row for it.
            ("truncate", 3, [131072], HEADER + row(1, self.DATA[:131072]),
             b"data: End of file.\n", 1),
            # Rewritten through a shared mapping, which raises no event, the
            # times then set back: the change time alone tells.
            ("mmap-quietly", 2, [65536],
             HEADER + row(1, self.DATA[:65536]) + row(2, flipped[65536:]), changed, 1),
            # Another file renamed over the path leaves the open one as it was;
            # so does moving the open file itself, or a chmod.
            ("replace", 2, [1000], *whole[:2], 0),
            ("rename", 2, [1000], *whole[:2], 0),
            ("chmod", 2, [1000], *whole[:2], 0),
            # Opened for writing and closed again during the pass: nothing
            # tells whether it wrote through a mapping whose pages were
            # dirty already.
            ("open-for-writing", 2, [1000], whole[0],
             b"data: file open for writing by another process\n", 1),
            # Both at once: the watch's second event counts as the first.
            ("rename-and-open-for-writing", 2, [1000], whole[0],
             b"data: file open for writing by another process\n", 1),
            # What moves the change time alone, and is no rename, link or
            # change of mode or owner, cannot be told from a write through
            # a mapping with the times put back: a change.
            ("access-time", 2, [1000], whole[0], changed, 1),
            ("touch-itself", 2, [1000], whole[0], changed, 1),
        ]
        if self.takes_user_attributes():
            cases.append(("xattr", 2, [1000], whole[0], changed, 1))
        if os.geteuid() == 0:
            cases += [("chown", 2, [1000], *whole[:2], 0), ("chgrp", 2, [1000], *whole[:2], 0)]
        for how, at_read, sizes, out, err, status in cases:
            with self.subTest(how=how, at_read=at_read, sizes=sizes):
                self.fixture("data", self.DATA)
                self.fixture("other", bytes(len(self.DATA)))
                os.chmod(self.path("data"), 0o644)
                for leftover in ["data.link", "data.moved"]:
                    if os.path.exists(self.path(leftover)):
                        os.unlink(self.path(leftover))
                self.assertEqual(self.run_slicesum("data", *map(str, sizes),
                                                   env=self.change_env(how, at_read)),
                                 (out, err, status))

    def takes_user_attributes(self):
        try:
            os.setxattr(self.dir, "user.slicesum-probe", b"1")
        except OSError:
            return False
        return True

    def test_a_block_device_written_through_its_node(self):
        # `dd of=/dev/loopN conv=notrunc` during the pass: the device node's
        # watch sees the write. (Writes through the loop device's backing
        # file or a mounted file system go past the node, unseen.)
        data = self.DATA[:3 * 65536] + bytes(65536)
        self.fixture("image", data)
        device = self.loop_device("image")
        flipped = bytes(255 - b for b in data)
        # Read 1 is the first part's; the change comes before read 2, the
        # remainder's first.
        env = self.fault_env(SLICESUM_CHANGE="rewrite", SLICESUM_CHANGE_AT_READ=2,
                             SLICESUM_CHANGE_PATH=device)
        self.assertEqual(self.run_slicesum(device, "65536", env=env),
                         (HEADER + row(1, data[:65536]) + row(2, flipped[65536:]),
                          device.encode() + CHANGED, 1))

    def test_without_a_watch_the_stamps_still_tell(self):
        # Where no watch can be had (no inotify left, or no watch), a rewrite is
        # seen by the modification and change times; one whose second link
        # explains the change time, by the modification time's seconds or
        # nanoseconds; a file cut short after the last read, by its size.
        flipped = bytes(255 - b for b in self.DATA)
        rows = HEADER + row(1, self.DATA[:65536]) + row(2, flipped[65536:])
        # 65,536 and 134,464 bytes: read 1, then reads 2 to 4; the read past
        # the end is the fifth.
        whole = HEADER + row(1, self.DATA[:65536]) + row(2, self.DATA[65536:])
        # A write through a shared mapping with the times set back moves the
        # change time alone, which without a watch nothing explains.
        # A rename or a chmod, which a watch would explain, moves the change
        # time alone too: a change, whether inotify or the watch failed.
        cases = [("rewrite", 2, rows, "1"), ("rewrite-nanosecond", 2, rows, "1"),
                 ("rewrite-second", 2, rows, "1"), ("truncate-quietly", 5, whole, "1"),
                 ("mmap-quietly", 2, rows, "1")]
        cases += [(how, 2, whole, failing) for how in ["rename", "chmod"] for failing in ["1", "add"]]
        for how, at_read, out, failing in cases:
            with self.subTest(how=how, failing=failing):
                self.fixture("data", self.DATA)
                os.chmod(self.path("data"), 0o644)
                for leftover in ["data.link", "data.moved"]:
                    if os.path.exists(self.path(leftover)):
                        os.unlink(self.path(leftover))
                env = self.change_env(how, at_read, SLICESUM_FAIL_INOTIFY=failing)
                self.assertEqual(self.run_slicesum("data", "65536", env=env),
                                 (out, b"data" + CHANGED, 1))

    def test_a_pass_of_one_read_is_not_watched_and_one_of_two_is(self):
        # A file of at most one chunk is read in one read and not watched:
        # a writer that opens and closes it then is not seen, and a rename
        # is told by the stamps alone, which cannot tell it from a rewrite.
        # One byte more, up to two whole chunks, and the watch is there: the
        # writer is named and the rename explained. The change comes just
        # before read 1.
        if WRAPPER_IN_USE:
            self.skipTest("the wrapper's own files are the first the fault library sees")
        open_for_writing = b": file open for writing by another process\n"
        for size, how, err, status in [
                (65536, "open-for-writing", b"", 0), (65537, "open-for-writing", open_for_writing, 1),
                (131072, "open-for-writing", open_for_writing, 1),
                (65536, "rename", CHANGED, 1), (65537, "rename", b"", 0)]:
            with self.subTest(size=size, how=how):
                data = self.DATA[:size] if size <= len(self.DATA) else (self.DATA * 2)[:size]
                self.fixture("data", data)
                if os.path.exists(self.path("data.moved")):
                    os.unlink(self.path("data.moved"))
                env = self.change_env(how, 1)
                self.assertEqual(self.run_slicesum("data", env=env),
                                 (expected_run("data", data, [])[0], b"data" + err if err else b"",
                                  status))

    def test_a_watch_that_overflowed_may_have_lost_a_write(self):
        # More events during the pass than the watch's queue holds, none of
        # them a write: a write among them could have been lost, so the
        # verdict is a change, not the open for writing the events show.
        with open("/proc/sys/fs/inotify/max_queued_events") as f:
            queued = int(f.read())
        if queued > 1000000:
            self.skipTest("a watch queue of %d events is too long to fill" % queued)
        self.fixture("data", self.DATA)
        env = self.change_env("overflow", 2, SLICESUM_CHANGE_COUNT=queued)
        self.assertEqual(self.run_slicesum("data", "65536", env=env),
                         (expected_run("data", self.DATA, [65536])[0], b"data" + CHANGED, 1))

    def test_a_status_that_cannot_be_got_is_a_failure(self):
        # At the start, before any row; at the end, after them.
        self.fixture("data", self.DATA)
        out, _, _ = expected_run("data", self.DATA, [1000])
        for when, rows in [("SLICESUM_FAIL_FSTAT", b""), ("SLICESUM_FAIL_LATE_FSTAT", out)]:
            with self.subTest(when=when):
                self.assertEqual(self.run_slicesum("data", "1000", env=self.fault_env(**{when: 1})),
                                 (rows, b"data: " + reason(errno.EIO) + b"\n", 1))


@windows_only
class WindowsFaults(SlicesumTest):
    DATA = bytes((i * 37 + 5) & 0xFF for i in range(200000))

    def test_a_rewrite_within_the_same_second(self):
        # The test build's read call rewrites the file just before read 2,
        # the first of the remainder's, and sets its last-write time 100 ns
        # later: only stamps at the system's full resolution tell.
        shimmed = os.environ.get("SLICESUM_TEST_READ_SHIM")
        if not shimmed:
            self.skipTest("no test build with the read shim (SLICESUM_TEST_READ_SHIM)")
        self.fixture("data", self.DATA)
        flipped = bytes(255 - b for b in self.DATA)
        env = dict(os.environ, SLICESUM_CHANGE_AT_READ="2", SLICESUM_CHANGE_PATH="data")
        proc = subprocess.run([*WRAPPER, shimmed, "data", "65536"], cwd=self.dir,
                              capture_output=True, env=env, timeout=120)
        self.assertEqual((proc.stdout, proc.stderr, proc.returncode),
                         (on_platform(HEADER + row(1, self.DATA[:65536]) + row(2, flipped[65536:])),
                          on_platform(b"data" + CHANGED), 1))

    def test_a_file_another_program_holds(self):
        # A running VM, a download, a mail store: the file is open without
        # sharing elsewhere, and the message says so in the system's words
        # (Windows: "The process cannot access the file because it is being
        # used by another process"; Wine: "Sharing violation"), not
        # "Permission denied".
        tool = os.environ.get("SLICESUM_TEST_FILE_TOOL")
        if not tool:
            self.skipTest("no other Windows program (SLICESUM_TEST_FILE_TOOL)")
        self.fixture("held.bin", self.DATA)
        # The system's own text, and the program's message takes it without
        # its full stop and line end.
        system_text = subprocess.run([*WRAPPER, tool, "text", "32"], capture_output=True,
                                     timeout=120).stdout
        self.assertTrue(system_text.endswith(b".\r\n"), system_text)
        text = system_text[:-3]
        holder = subprocess.Popen([*WRAPPER, tool, "hold", "held.bin"], cwd=self.dir,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            self.assertEqual(holder.stdout.readline().strip(), b"held")
            self.assertEqual(self.run_slicesum("held.bin", "100000"),
                             (b"", on_platform(b"held.bin: " + text + b"\n"), 1))
        finally:
            holder.stdin.close()
            holder.stdout.close()
            holder.wait(timeout=120)

    def test_other_programs_may_rename_the_file(self):
        # While the run reads it, another program renames the file (a
        # download's final rename): it must be let through, and the open file
        # is the one hashed, its bytes unchanged. (Moving another file over
        # the path, as an editor's save does, Windows lets through as well;
        # Wine refuses it while any program has the file open.)
        shimmed = os.environ.get("SLICESUM_TEST_READ_SHIM")
        if not shimmed:
            self.skipTest("no test build with the read shim (SLICESUM_TEST_READ_SHIM)")
        for how in ["rename"]:
            with self.subTest(how=how):
                self.fixture("data", self.DATA)
                self.fixture("other", bytes(len(self.DATA)))
                if os.path.exists(self.path("data.moved")):
                    os.unlink(self.path("data.moved"))
                env = dict(os.environ, SLICESUM_CHANGE=how, SLICESUM_CHANGE_AT_READ="2",
                           SLICESUM_CHANGE_PATH="data", SLICESUM_CHANGE_SOURCE="other")
                proc = subprocess.run([*WRAPPER, shimmed, "data", "65536"], cwd=self.dir,
                                      capture_output=True, env=env, timeout=120)
                out, _, _ = expected_run("data", self.DATA, [65536])
                self.assertEqual((proc.stdout, proc.stderr, proc.returncode),
                                 (on_platform(out), b"", 0))
                self.assertTrue(os.path.exists(self.path("data.moved" if how == "rename"
                                                         else "data")))

    def test_a_rename_is_told_from_a_write(self):
        # The change time moves for both; the folder's notices tell them
        # apart. At read 2, the first of the remainder's, another program
        # renames the file away and back, renames its other link, links or
        # deletes it, or makes a folder at its name (no change), or rewrites
        # it with its last-write time put back, before or after a rename (a
        # change).
        shimmed = os.environ.get("SLICESUM_TEST_READ_SHIM")
        if not shimmed:
            self.skipTest("no test build with the read shim (SLICESUM_TEST_READ_SHIM)")
        flipped = bytes(255 - b for b in self.DATA)
        whole = on_platform(expected_run("data", self.DATA, [65536])[0])
        changed = (on_platform(HEADER + row(1, self.DATA[:65536]) + row(2, flipped[65536:])),
                   on_platform(b"data" + CHANGED), 1)
        for how, want in [("rename-and-back", (whole, b"", 0)),
                          ("rename-other-link", (whole, b"", 0)),
                          ("link", (whole, b"", 0)),
                          ("delete", (whole, b"", 0)),
                          ("directory", (whole, b"", 0)),
                          ("quiet-rewrite-rename", changed),
                          ("quiet-rewrite-link", changed),
                          ("quiet-rewrite-delete", changed),
                          ("rename-then-quiet-rewrite", changed)]:
            with self.subTest(how=how):
                for leftover in ["data", "data.moved", "data.link", "data.link2"]:
                    if os.path.isdir(self.path(leftover)):
                        os.rmdir(self.path(leftover))
                    elif os.path.exists(self.path(leftover)):
                        os.unlink(self.path(leftover))
                self.fixture("data", self.DATA)
                if how == "rename-other-link":
                    os.link(self.path("data"), self.path("data.link"))
                env = dict(os.environ, SLICESUM_CHANGE=how, SLICESUM_CHANGE_AT_READ="2",
                           SLICESUM_CHANGE_PATH="data")
                proc = subprocess.run([*WRAPPER, shimmed, "data", "65536"], cwd=self.dir,
                                      capture_output=True, env=env, timeout=120)
                self.assertEqual((proc.stdout, proc.stderr, proc.returncode), want)

    def run_shimmed(self, args, stdout=subprocess.PIPE, **settings):
        """(stdout, stderr, status) of the test build with the read shim,
        the settings as SLICESUM_... variables."""
        shimmed = os.environ.get("SLICESUM_TEST_READ_SHIM")
        if not shimmed:
            self.skipTest("no test build with the read shim (SLICESUM_TEST_READ_SHIM)")
        env = dict(os.environ, **{"SLICESUM_" + k: str(v) for k, v in settings.items()})
        proc = subprocess.run([*WRAPPER, shimmed, *args], cwd=self.dir, stdout=stdout,
                              stderr=subprocess.PIPE, env=env, timeout=120)
        return proc.stdout, proc.stderr, proc.returncode

    def test_the_guard_follows_the_open_file(self):
        # The folder watched and the name followed are the open file's,
        # whatever name it was opened by, and only notices of that file
        # count. At read 2, the remainder's first: a rewrite with the
        # last-write time put back (only the change time moves, and the
        # notices tell it from a rename) is a change however the file was
        # named; what is done to another file is none.
        tool = os.environ.get("SLICESUM_TEST_FILE_TOOL")
        if not tool:
            self.skipTest("no other Windows program (SLICESUM_TEST_FILE_TOOL)")
        flipped = bytes(255 - b for b in self.DATA)

        def changed(name):
            return (on_platform(HEADER + row(1, self.DATA[:65536]) + row(2, flipped[65536:])),
                    on_platform(name.encode() + CHANGED), 1)

        def whole(name):
            return (on_platform(expected_run(name, self.DATA, [65536])[0]), b"", 0)

        def short_name(path):
            return subprocess.run([*WRAPPER, tool, "short", path], cwd=self.dir,
                                  capture_output=True, timeout=120).stdout.decode()

        os.mkdir(self.path("sub"))
        os.mkdir(self.path("out"))
        cases = [
            # Opened in another case than the writer's, beyond ASCII.
            ("ärger-ø.bin", "ÄRGER-Ø.BIN", dict(CHANGE="quiet-rewrite", CHANGE_PATH="ärger-ø.bin"),
             changed),
            # By its short name; the notices carry the long one.
            ("a-long-file-name.data", short_name, dict(CHANGE="quiet-rewrite",
                                                       CHANGE_PATH="a-long-file-name.data"),
             changed),
            # Through a link in another folder than the file's.
            ("sub/data", "link.bin", dict(CHANGE="quiet-rewrite", CHANGE_PATH="sub/data"), changed),
            # Moved to another folder and rewritten there.
            ("data", "data", dict(CHANGE="move-out-then-quiet-rewrite", CHANGE_PATH="data",
                                  CHANGE_TARGET="out/data"), changed),
            # More notices than the buffer holds, a rewrite among them.
            ("data", "data", dict(CHANGE="overflow-then-quiet-rewrite", CHANGE_PATH="data"),
             changed),
            # Deleted, and a new file written at its name (from Linux:
            # Windows keeps the name of a file open elsewhere until it is
            # closed, and Wine does the same): the open file is untouched.
            ("data", "data", dict(CHANGE="handshake", CHANGE_PATH="data", ACTION="delete"), whole),
            # Another file renamed over its name (from Linux: Wine refuses
            # it while the file is open), then written to.
            ("data", "data", dict(CHANGE="handshake", CHANGE_PATH="data", ACTION="replace"),
             whole),
            # Rewritten, renamed, and a new file made at its old name: the
            # notices under that name are the file's until it went.
            ("data", "data", dict(CHANGE="quiet-rewrite-rename-then-new", CHANGE_PATH="data"),
             changed),
            # Another link of the file whose name differs only in case (a
            # case-sensitive folder), written through.
            ("data", "data", dict(CHANGE="quiet-rewrite", CHANGE_PATH="DATA", LINK="DATA"),
             changed),
            # A twin whose name differs in case, in a folder whose names are
            # case-sensitive (Wine's, on Linux), rewritten.
            ("data", "data", dict(CHANGE="quiet-rewrite", CHANGE_PATH="DATA"), whole),
        ]
        for name, argument, settings, want in cases:
            with self.subTest(name=name, change=settings["CHANGE"]):
                for leftover in ["data", "DATA", "out/data", "link.bin", "data.ready", "data.go",
                                 "data.moved"]:
                    if os.path.lexists(self.path(leftover)):
                        os.unlink(self.path(leftover))
                self.fixture(name, self.DATA)
                if settings.get("LINK"):
                    os.link(self.path(name), self.path(settings["LINK"]))
                elif settings["CHANGE_PATH"] == "DATA":
                    self.fixture("DATA", bytes(len(self.DATA)))
                if argument == "link.bin":
                    os.symlink(self.path(name), self.path("link.bin"))
                if callable(argument):
                    argument = argument(name)
                helper = None
                if settings["CHANGE"] == "handshake":
                    helper = threading.Thread(target=self.change_from_linux,
                                              args=("data", settings["ACTION"]))
                    helper.start()
                try:
                    got = self.run_shimmed([argument, "65536"], CHANGE_AT_READ=2, **settings)
                finally:
                    if helper:
                        helper.join()
                self.assertEqual(got, want(argument))
                if os.path.lexists(self.path(name)):
                    os.unlink(self.path(name))

    def change_from_linux(self, name, action):
        """Once the shim says it waits at its read: deletes the file and
        makes a new one at its name ("delete"), or renames another file over
        it and writes to that one ("replace"), or calls action; then lets
        the shim go on."""
        deadline = time.monotonic() + 60
        while not os.path.exists(self.path(name + ".ready")):
            if time.monotonic() > deadline:
                return
            time.sleep(0.01)
        if isinstance(action, tuple):
            # Two acts: one at the read the shim waits at, one at the next,
            # after the guard's drain there.
            action[0]()
            self.fixture(name + ".go", b"")
            while not os.path.exists(self.path(name + ".ready2")):
                if time.monotonic() > deadline:
                    return
                time.sleep(0.01)
            action[1]()
            self.fixture(name + ".go2", b"")
            return
        if callable(action):
            action()
        elif action == "delete":
            os.unlink(self.path(name))
            self.fixture(name, b"another file")
        else:
            self.fixture("other", b"another file")
            os.rename(self.path("other"), self.path(name))
            with open(self.path(name), "ab") as f:
                f.write(b", written to")
        self.fixture(name + ".go", b"")

    def test_each_notice_is_judged_as_it_comes(self):
        # What other programs do at read 2, the remainder's first, while the
        # shim waits there (from Linux: names that differ only in case, in
        # a folder whose names are case-sensitive, which Windows code under
        # Wine cannot make). The notices are judged in the drain before read
        # 3, and what they name is looked up then, in the folder as it is
        # then; a moved change time that no act on the file explains is a
        # change.
        flipped = bytes(255 - b for b in self.DATA)

        def twin_made_written_deleted():
            self.fixture("DATA", b"a twin")
            with open(self.path("DATA"), "ab") as f:
                f.write(b", written")
            os.unlink(self.path("DATA"))

        def renamed_in_case_then_a_twin_at_the_old_name():
            os.rename(self.path("data"), self.path("DATA"))
            self.fixture("data", b"a new file")
            os.unlink(self.path("data"))

        def folder_renamed_then_its_twin_written():
            os.rename(self.path("sub"), self.path("sub2"))
            with open(self.path("sub2/DATA"), "ab") as f:
                f.write(b", written")
            os.mkdir(self.path("sub"))  # where the shim looks for its go-ahead

        def written_through_a_link_elsewhere_with_the_time_put_back():
            os.link(self.path("data"), self.path("out/t.bin"))
            before = os.stat(self.path("out/t.bin"))
            with open(self.path("out/t.bin"), "r+b") as f:
                f.write(flipped)
            os.utime(self.path("out/t.bin"), ns=(before.st_atime_ns, before.st_mtime_ns))
            os.unlink(self.path("out/t.bin"))

        def linked_beside_it():
            os.link(self.path("data"), self.path("g.bin"))

        def link_removed():
            os.unlink(self.path("g.bin"))

        def another_then_it_made_read_only():
            self.fixture("other", b"another file")
            os.chmod(self.path("other"), 0o444)
            os.chmod(self.path("data"), 0o444)

        def whole(name):
            return (on_platform(expected_run(name, self.DATA, [65536])[0]), b"", 0)

        def changed(name):
            return (on_platform(HEADER + row(1, self.DATA[:65536]) + row(2, flipped[65536:])),
                    on_platform(name.encode() + CHANGED), 1)

        cases = [
            # (what, the file's name, what is done, the verdict)
            ("a twin made, written and deleted", "data", twin_made_written_deleted, whole),
            ("renamed in other case, a new file at the old name and gone", "data",
             renamed_in_case_then_a_twin_at_the_old_name, whole),
            ("the folder renamed, its twin written", "sub/data",
             folder_renamed_then_its_twin_written, whole),
            ("written through a link in another folder, its time put back", "data",
             written_through_a_link_elsewhere_with_the_time_put_back, changed),
            ("made read-only", "data", "attributes", whole),
            ("another file made read-only, then it", "data", another_then_it_made_read_only,
             whole),
            # The new link explains the moved change time when its notice
            # is judged, before read 3, while the link is there; at the
            # verdict its name is no file.
            ("a link made beside it, gone before the end", "data",
             (linked_beside_it, link_removed), whole),
        ]
        for what, name, action, want in cases:
            with self.subTest(what):
                for folder in ["sub", "sub2", "out"]:
                    shutil.rmtree(self.path(folder), ignore_errors=True)
                for leftover in ["data", "DATA", "data.ready", "data.go", "data.ready2", "data.go2",
                                 "g.bin", "other", "sub/data.ready"]:
                    if os.path.lexists(self.path(leftover)):
                        os.chmod(self.path(leftover), 0o644)
                        os.unlink(self.path(leftover))
                os.mkdir(self.path("sub"))
                os.mkdir(self.path("out"))
                self.fixture(name, self.DATA)
                if name == "sub/data":
                    self.fixture("sub/DATA", b"a twin")
                helper = None
                settings = {}
                if isinstance(action, tuple):
                    settings["HANDSHAKE_AGAIN_AT_READ"] = 3
                if callable(action) or isinstance(action, tuple):
                    helper = threading.Thread(target=self.change_from_linux, args=(name, action))
                    helper.start()
                try:
                    got = self.run_shimmed(
                        [name, "65536"], CHANGE_AT_READ=2, CHANGE_PATH=name,
                        CHANGE=action if isinstance(action, str) else "handshake", **settings)
                finally:
                    if helper:
                        helper.join()
                self.assertEqual(got, want(name))

    def test_writes_to_other_files_are_none_of_the_files(self):
        # `slicesum.exe data 65536 > rows.txt`: the table's own writes,
        # beside the input, before each read.
        self.fixture("data", self.DATA)
        with open(self.path("rows.txt"), "wb") as rows:
            _, err, status = self.run_shimmed(["data", "65536"], stdout=rows)
        with open(self.path("rows.txt"), "rb") as rows:
            self.assertEqual((rows.read(), err, status),
                             (on_platform(expected_run("data", self.DATA, [65536])[0]), b"", 0))

    def test_a_file_at_a_volume_root_is_watched(self):
        # A file in Z:\ itself (Wine's root of the Linux file system), its
        # folder the volume's root, whose name ends in its backslash: the
        # watch is there, so a rename away and back is no change, which
        # without a watch it would be.
        if os.geteuid() != 0:
            self.skipTest("needs root to write in the root folder")
        name = "slicesum-root-%d.bin" % os.getpid()
        path = "/" + name
        with open(path, "wb") as f:
            f.write(self.DATA)
        self.addCleanup(lambda: [os.unlink(p) for p in [path, path + ".moved"]
                                 if os.path.exists(p)])
        self.assertEqual(self.run_shimmed(["Z:\\" + name, "65536"], CHANGE="rename-and-back",
                                          CHANGE_AT_READ=2, CHANGE_PATH="Z:\\" + name),
                         (on_platform(expected_run("Z:\\" + name, self.DATA, [65536])[0]), b"", 0))

    def test_without_a_watch_a_moved_change_time_is_a_change(self):
        # A pass of one read has no watch: a new link or a rename moves the
        # change time as a rewrite with its time put back does, and nothing
        # tells them apart, so each is a change (a false alarm for the first
        # two). The rows are of the bytes as read.
        small = self.DATA[:60000]
        flipped = bytes(255 - b for b in small)
        for how, rows in [("link", small), ("rename", small),
                          ("rename-then-quiet-rewrite", flipped)]:
            with self.subTest(how=how):
                for leftover in ["data", "data.link", "data.moved"]:
                    if os.path.exists(self.path(leftover)):
                        os.unlink(self.path(leftover))
                self.fixture("data", small)
                self.assertEqual(self.run_shimmed(["data"], CHANGE=how, CHANGE_AT_READ=1,
                                                  CHANGE_PATH="data"),
                                 (on_platform(HEADER + row(1, rows)),
                                  on_platform(b"data" + CHANGED), 1))

    def test_a_failed_read_past_the_end_fails_the_run(self):
        # Reads 1 to 4 hold the file; read 5 is the guard's, one past its end.
        # An error the system has no text for is named by its number.
        self.fixture("data", self.DATA)
        for code, text in [(None, reason(errno.EIO)), (0x20001234, b"System error 536875572")]:
            with self.subTest(code=code):
                settings = {"FAIL_READ_CODE": code} if code else {}
                self.assertEqual(self.run_shimmed(["data", "65536"], FAIL_READ=5, **settings),
                                 (on_platform(expected_run("data", self.DATA, [65536])[0]),
                                  on_platform(b"data: " + text + b"\n"), 1))

    def test_without_a_watch_the_write_time_tells(self):
        # A pass of one read is not watched: rewritten before that read, its
        # last-write time 100 ns on, and given a link that explains its
        # change time, the file is told changed by the write time alone.
        shimmed = os.environ.get("SLICESUM_TEST_READ_SHIM")
        if not shimmed:
            self.skipTest("no test build with the read shim (SLICESUM_TEST_READ_SHIM)")
        small = self.DATA[:60000]
        for leftover in ["data", "data.link"]:
            if os.path.exists(self.path(leftover)):
                os.unlink(self.path(leftover))
        self.fixture("data", small)
        env = dict(os.environ, SLICESUM_CHANGE="rewrite-link", SLICESUM_CHANGE_AT_READ="1",
                   SLICESUM_CHANGE_PATH="data")
        proc = subprocess.run([*WRAPPER, shimmed, "data"], cwd=self.dir, capture_output=True,
                              env=env, timeout=120)
        flipped = bytes(255 - b for b in small)
        self.assertEqual((proc.stdout, proc.stderr, proc.returncode),
                         (on_platform(HEADER + row(1, flipped)), on_platform(b"data" + CHANGED), 1))

    def test_ctrl_c_ends_the_run_with_its_own_status(self):
        # Ctrl-C in the middle of a long part (Wine turns the SIGINT into
        # the console's Ctrl-C): the finished rows, whole, and the status
        # Windows' own handler gives, STATUS_CONTROL_C_EXIT (0xC000013A;
        # its low byte, 0x3A, under Wine), never a success.
        big = self.path("big")
        with open(big, "wb") as f:
            f.truncate(4 << 30)
        sizes = ["1000"] * 200
        whole = on_platform(expected_run("big", bytes(200000), [1000] * 200)[0])
        proc = subprocess.Popen(self.command("big", *sizes), cwd=self.dir,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        time.sleep(1.5)  # into the long part
        proc.send_signal(signal.SIGINT)
        out = proc.stdout.read()
        status = proc.wait(timeout=120)
        self.assertIn(status, [0xC000013A, 0x3A])
        self.assertEqual(out, whole)

    def test_a_reader_that_quits_early(self):
        # `slicesum.exe big 1 1 1 ... | more`, quitting: the reason names the
        # broken pipe, as on Linux with SIGPIPE ignored.
        self.fixture("data", self.DATA)
        proc = subprocess.Popen(self.command("data", *["1"] * 5000), cwd=self.dir,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        proc.stdout.read(100)
        proc.stdout.close()
        err = proc.stderr.read()
        self.assertEqual((err, proc.wait(timeout=120)),
                         (on_platform(b"slicesum: write error: " + reason(errno.EPIPE) + b"\n"), 1))


def start_in_pass(test, args, env, **kwargs):
    """The program started with its standard output in a file, once its
    first row is there: its pass has begun. (proc, the file's name)."""
    out = test.path("out")
    with open(out, "wb") as f:
        proc = subprocess.Popen(test.command(*args), cwd=test.dir, env=env, stdout=f,
                                stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, **kwargs)
    test.addCleanup(lambda: proc.poll() is None and proc.kill())
    deadline = time.monotonic() + 60
    while os.path.getsize(out) == 0:
        test.assertIsNone(proc.poll(), "the run ended before its first row")
        test.assertLess(time.monotonic(), deadline)
        time.sleep(0.005)
    return proc, out


def finish(proc, out):
    """(standard output, standard error) once the run has ended."""
    err = proc.stderr.read()
    proc.wait(timeout=60)
    with open(out, "rb") as f:
        return f.read(), err


@posix_only
class OpenForWriting(SlicesumTest):
    """A file another process holds open for writing may change under the
    pass without a trace (a write through a shared mapping whose pages are
    dirty already moves no time and raises no event): the run says so and
    fails, where the system tells (a read lease)."""
    DATA = bytes((i * 37 + 5) & 0xFF for i in range(200000))
    MESSAGE = b"data: file open for writing by another process\n"

    def setUp(self):
        super().setUp()
        self.fixture("data", self.DATA)
        import fcntl  # POSIX only, like the class
        probe = os.open(self.path("data"), os.O_RDONLY)
        try:
            fcntl.fcntl(probe, fcntl.F_SETLEASE, fcntl.F_RDLCK)
        except OSError as e:
            self.skipTest("no read lease here: " + e.strerror)
        finally:
            os.close(probe)

    def test_a_file_nobody_writes_is_not_refused(self):
        self.assertEqual(self.run_slicesum("data", "1000"), expected_run("data", self.DATA, [1000]))

    def test_a_writer_from_before_the_run(self):
        # Also with the program's own standard input reading the file: a
        # descriptor of its own that only reads is no reason not to ask.
        writer = os.open(self.path("data"), os.O_WRONLY)
        try:
            out, _, _ = expected_run("data", self.DATA, [1000])
            self.assertEqual(self.run_slicesum("data", "1000"), (out, self.MESSAGE, 1))
            with open(self.path("data"), "rb") as own:
                self.assertEqual(self.run_slicesum("data", "1000", stdin=own),
                                 (out, self.MESSAGE, 1))
            # And with the writer's descriptor handed to the program as its
            # descriptor 3: past the standard three, a descriptor that
            # writes is a writer's, which may hold it too (as this test does).
            self.assertEqual(self.run_slicesum("data", "1000", close_fds=False,
                                               preexec_fn=lambda: os.dup2(writer, 3)),
                             (out, self.MESSAGE, 1))
        finally:
            os.close(writer)

    def test_a_writer_from_before_the_run_gone_before_its_end(self):
        # Without a watch (no inotify left) to see it close, the probe at
        # the start still tells.
        writer = os.open(self.path("data"), os.O_WRONLY)
        env = self.fault_env(SLICESUM_READ_DELAY_MS=100, SLICESUM_FAIL_INOTIFY=1)
        proc, output = start_in_pass(self, ["data", "1000"], env)
        os.close(writer)
        out, err = finish(proc, output)
        self.assertEqual((out, err, proc.returncode),
                         (expected_run("data", self.DATA, [1000])[0], self.MESSAGE, 1))

    def test_a_writer_through_a_shared_mapping(self):
        # Its descriptor closed, the writable mapping keeps the file open
        # for writing.
        import mmap
        writer = os.open(self.path("data"), os.O_RDWR)
        mapping = mmap.mmap(writer, len(self.DATA), mmap.MAP_SHARED, mmap.PROT_WRITE)
        os.close(writer)
        try:
            out, _, _ = expected_run("data", self.DATA, [1000])
            self.assertEqual(self.run_slicesum("data", "1000"), (out, self.MESSAGE, 1))
        finally:
            mapping.close()

    def test_a_writer_that_comes_during_the_pass(self):
        # Reads of 100 ms each; the writer opens the file after the first
        # and is not held up by the program for it.
        env = self.fault_env(SLICESUM_READ_DELAY_MS=100)
        proc = subprocess.Popen(self.command("data", "1000"), cwd=self.dir, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                stdin=subprocess.DEVNULL)
        time.sleep(0.15)
        started = time.monotonic()
        writer = os.open(self.path("data"), os.O_WRONLY)
        opened_in = time.monotonic() - started
        try:
            out, err = proc.communicate(timeout=60)
        finally:
            os.close(writer)
        self.assertLess(opened_in, 1.0)
        self.assertEqual((out, err, proc.returncode),
                         (expected_run("data", self.DATA, [1000])[0], self.MESSAGE, 1))


@posix_only
class WritersAreNeverHeld(SlicesumTest):
    """Whatever state the program is in, another program that opens the
    input for writing is not held up by it (a lease held across the pass
    would hold it for the kernel's break time, 45 s), and what the writer
    did is still seen: it opened the file and closed it during the pass."""
    DATA = bytes((i * 37 + 5) & 0xFF for i in range(200000))
    MESSAGE = b"data: file open for writing by another process\n"
    LONGEST_WAIT = 2.0  # seconds; a held writer waits 45

    def setUp(self):
        super().setUp()
        self.fixture("data", self.DATA)

    def open_for_writing(self, path):
        """Seconds an open for writing (then closed) took; fails the test
        when it does not return within LONGEST_WAIT."""
        took = []

        def opener():
            started = time.monotonic()
            os.close(os.open(path, os.O_WRONLY))
            took.append(time.monotonic() - started)

        thread = threading.Thread(target=opener, daemon=True)
        thread.start()
        thread.join(self.LONGEST_WAIT)
        self.assertTrue(took, "the writer was held up")
        return took[0]

    def state(self, pid):
        """The process's state letter in /proc: T when it is stopped."""
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]


    def test_a_stopped_run(self):
        # SIGSTOP (a freezer and a debugger stop it the same way; Ctrl-Z
        # below). SIGTSTP without a terminal is no case of its own: in a
        # process group without a parent outside it the kernel drops it.
        if WRAPPER_IN_USE:
            self.skipTest("the stop would be the wrapper's")
        for stop in [signal.SIGSTOP]:
            with self.subTest(stop=stop.name):
                proc, output = start_in_pass(self, ["data", "1000"],
                                             self.fault_env(SLICESUM_READ_DELAY_MS=100))
                proc.send_signal(stop)
                time.sleep(0.2)
                self.assertEqual(self.state(proc.pid), "T")
                self.open_for_writing(self.path("data"))
                proc.send_signal(signal.SIGCONT)
                out, err = finish(proc, output)
                self.assertEqual((out, err, proc.returncode),
                                 (expected_run("data", self.DATA, [1000])[0], self.MESSAGE, 1))

    def test_a_run_stopped_by_ctrl_z_at_a_terminal(self):
        # Ctrl-Z at a shell with job control: the program's own handler
        # erases its line, then stops it; the shell resumes it 3 s later.
        if WRAPPER_IN_USE:
            self.skipTest("the stop would be the wrapper's")
        from cli_harness import Terminal
        env = self.fault_env(SLICESUM_READ_DELAY_MS=100)
        env["SLICESUM_TEST_PRELOAD"] = env.pop("LD_PRELOAD")
        script = ("set -m\n"
                  'LD_PRELOAD=$SLICESUM_TEST_PRELOAD "$@" >out 2>err &\n'
                  "echo $! >pid\nfg >/dev/null\nsleep 3\nfg >/dev/null\n")
        terminal = Terminal(["sh", "-c", script, "sh", *self.command("data", "1000")], self.dir,
                            env)
        deadline = time.monotonic() + 30
        for name in ["pid", "out"]:  # the job started, and its pass began
            while not os.path.exists(self.path(name)) or os.path.getsize(self.path(name)) == 0:
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.005)
        with open(self.path("pid")) as f:
            pid = int(f.read())
        os.kill(pid, signal.SIGTSTP)
        time.sleep(0.2)
        self.assertEqual(self.state(pid), "T")
        self.open_for_writing(self.path("data"))
        terminal.finish()
        with open(self.path("out"), "rb") as out, open(self.path("err"), "rb") as err:
            self.assertEqual((out.read(), err.read()),
                             (expected_run("data", self.DATA, [1000])[0], self.MESSAGE))

    def test_a_run_started_with_sigio_blocked(self):
        # An inherited mask changes no verdict.
        proc, output = start_in_pass(self, ["data", "1000"],
                                     self.fault_env(SLICESUM_READ_DELAY_MS=100),
                                     preexec_fn=lambda: signal.pthread_sigmask(
                                         signal.SIG_BLOCK, [signal.SIGIO]))
        self.open_for_writing(self.path("data"))
        out, err = finish(proc, output)
        self.assertEqual((out, err, proc.returncode),
                         (expected_run("data", self.DATA, [1000])[0], self.MESSAGE, 1))

    def test_a_run_blocked_in_a_stalled_read(self):
        # The input on FUSE, its read past byte 200,000 waiting 3 s: no
        # signal reaches the program there.
        mount = FuseMount(self, self.path("fuse"))
        path = os.path.join(mount.mount_point, "slowread")
        proc, output = start_in_pass(self, [path, "1000"], dict(os.environ))
        time.sleep(0.5)  # into the stalled read
        self.open_for_writing(path)
        finish(proc, output)

    def test_a_stray_sigio_is_no_writer(self):
        # kill -IO, or an O_ASYNC standard input: neither ends the run nor
        # counts as a writer.
        env = self.fault_env(SLICESUM_KILL_AT_READ=2, SLICESUM_KILL_SIGNAL="IO")
        self.assertEqual(self.run_slicesum("data", "1000", env=env),
                         expected_run("data", self.DATA, [1000]))


class FullDisk(SlicesumTest):
    def test_a_full_disk_is_named(self):
        # Standard output on a disk that fills: the first failing write takes
        # part of the table, the next names the cause (on Windows too, where
        # the C runtime said "Invalid argument").
        mount = FuseMount(self, self.path("fuse"))
        self.fixture("data", bytes(range(200)))
        with open(os.path.join(mount.mount_point, "full", "out"), "wb") as out:
            self.assertEqual(self.run_with_stdout(out, "data", *["1"] * 100),
                             (on_platform(b"slicesum: write error: " + reason(errno.ENOSPC) +
                                          b"\n"), 1))


@posix_only
class Limits(SlicesumTest):
    DATA = bytes((i * 37 + 5) & 0xFF for i in range(200000))

    def setUp(self):
        super().setUp()
        if WRAPPER_IN_USE:
            self.skipTest("the limits would be the wrapper's")
        self.fixture("data", self.DATA)

    def run_limited(self, resource_name, limit, *args):
        import resource  # POSIX only, like the class

        def limited():
            which = getattr(resource, resource_name)
            resource.setrlimit(which, (limit, resource.getrlimit(which)[1]))

        proc = subprocess.run(self.command(*args), cwd=self.dir, capture_output=True,
                              preexec_fn=limited, timeout=60)
        return proc.stdout, proc.stderr, proc.returncode

    def test_a_small_stack(self):
        self.assertEqual(self.run_limited("RLIMIT_STACK", 72 * 1024, "data", "70000"),
                         expected_run("data", self.DATA, [70000]))

    def test_every_address_space_limit_gives_rows_or_out_of_memory(self):
        if os.environ.get("SLICESUM_TEST_SANITIZED"):
            self.skipTest("the sanitizers need more address space than any limit here")
        # From the smallest limit at which the program starts (prints its
        # usage) to a few MiB above it: the rows and 0, or the message and 1,
        # never a crash or a message of the runtime's.
        def starts(limit):
            return self.run_limited("RLIMIT_AS", limit)[1:] == (
                subprocess.run(self.command(), capture_output=True).stderr, 1)

        low, high = 64 * 1024, 64 * 1024 * 1024
        self.assertTrue(starts(high))
        while high - low > 4096:
            middle = (low + high) // 2 // 4096 * 4096
            low, high = (low, middle) if starts(middle) else (middle, high)
        rows = expected_run("data", self.DATA, [1000])
        out_of_memory = (b"", b"slicesum: out of memory\n", 1)
        top = high + 4 * 1024 * 1024

        def gives_rows(limit):
            got = self.run_limited("RLIMIT_AS", limit, "data", "1000")
            with self.subTest(limit=limit):
                self.assertIn(got, [rows, out_of_memory])
            return got == rows

        # The second edge, where the rows begin; then every 4 KiB step near
        # both edges, where what the program can have changes, and a step
        # every 128 KiB between and above them.
        self.assertTrue(gives_rows(top))
        low, rows_from = high, top
        while rows_from - low > 4096:
            middle = (low + rows_from) // 2 // 4096 * 4096
            low, rows_from = (low, middle) if gives_rows(middle) else (middle, rows_from)
        near = 64 * 1024
        limits = set(range(high, high + near, 4096))
        limits |= set(range(max(high, rows_from - near), min(top, rows_from + near), 4096))
        limits |= set(range(high, top, 128 * 1024))
        for limit in sorted(limits):
            self.assertEqual(gives_rows(limit), limit >= rows_from, limit)


if __name__ == "__main__":
    main()
