#!/usr/bin/env python3
"""The progress line at a terminal: drawn in a run of more than a second,
only by a process in the foreground of its controlling terminal, never as
wide as the terminal, and erased before rows, messages, the end of the run
and any signal that ends or stops the program, so that the screen after it
is what it would be without the line. The runs are made long by reads that
each wait 50 ms (the fault library): 2 MiB takes about 1.6 s.

Usage: cli_terminal_test.py PATH_TO_SLICESUM (see cli_harness.py)
"""
import errno
import itertools
import os
import re
import signal
import subprocess
import time

from cli_harness import (NO_SUCH_FILE, WRAPPER_IN_USE, SlicesumTest, Terminal, main, posix_only,
                         reason, screen, windows_only)
from slicesum_oracle import HEADER, expected_run, row

# A line drawn at a terminal: the part, the bytes done of the total and the
# percentage, the throughput, the time left; for an input of no known size,
# only the first three without the total.
SIZED_LINE = re.compile(rb"part \d+: [\d.]+ [kM]?B of 2\.1 MB \(\d+%\), [\d.]+ [kM]?B/s, \d+:\d\d left")
UNSIZED_LINE = re.compile(rb"part \d+: [\d.]+ [kM]?B, [\d.]+ [kM]?B/s(\x1b|\r|$)")
ANY_LINE = re.compile(rb"\rpart ")
RATE = re.compile(rb"([\d.]+) ([kM]?)B/s")
UNITS = {b"": 1, b"k": 1000, b"M": 1000000}
ERASE = b"\r\x1b[K"


def drawn_lines(received):
    """The texts of the lines drawn, without their erase escapes."""
    return [piece.replace(b"\x1b[K", b"") for piece in received.split(b"\r")
            if piece.startswith(b"part ")]


@posix_only
class Progress(SlicesumTest):
    DATA = bytes((i * 131 + 11) & 0xFF for i in range(2 * 1048576))

    def setUp(self):
        super().setUp()
        self.fixture("data", self.DATA)
        self.slow = self.fault_env(SLICESUM_READ_DELAY_MS=50, TERM="xterm")

    def at_terminal(self, args, env=None, **kwargs):
        """(what the terminal received, stdout when not on it, status)."""
        return Terminal(self.command(*args), self.dir, env or self.slow, **kwargs).finish()

    def test_the_line_shows_and_leaves_nothing_behind(self):
        data_error = b"data: " + reason(errno.EIO) + b"\n"
        first_part = HEADER + row(1, self.DATA[:1000000])
        cases = [
            # (what, part sizes, TERM, columns, read that fails)
            ("a part, then the rest", ["1000000"], "xterm", 80, None),
            ("a terminal without the erase escape", ["1000000"], "dumb", 80, None),
            ("a part that meets the end", ["1000000", "5000000"], "xterm", 80, None),
            # Parts hashed side by side, none across chunks.
            ("many small parts", ["4096"] * 400, "xterm", 80, None),
            ("a terminal narrower than the line", [], "xterm", 30, None),
            # No width known: the line stays within 40 columns.
            ("a terminal of unknown width", [], "xterm", 0, None),
            # The line is up after read 20 or so; the message must not land on it.
            ("a read error", ["1000000"], "xterm", 80, 30),
            # Spaces must cover the whole line: the message is shorter.
            ("a read error without the erase escape", ["1000000"], "dumb", 80, 30),
        ]
        for what, sizes, term, columns, failing_read in cases:
            with self.subTest(what):
                env = dict(self.slow, TERM=term)
                if failing_read:
                    env["SLICESUM_FAIL_READ"] = str(failing_read)
                    out, err, expected_status = first_part, data_error, 1
                else:
                    out, err, expected_status = expected_run("data", self.DATA,
                                                             list(map(int, sizes)))
                started = time.monotonic()
                received, _, status = self.at_terminal(["data", *sizes], env, columns=columns)
                ran = time.monotonic() - started
                self.assertEqual(status, expected_status)
                drawn = drawn_lines(received)
                self.assertTrue(drawn, received)
                # From the first second on, a few draws a second at most.
                self.assertLessEqual(len(drawn), ran / 0.25 + 1, drawn)
                if columns >= 80:
                    self.assertRegex(received, SIZED_LINE)
                    # The rate of reads that take 50 ms each: some 1.3 MB/s,
                    # surely more than 100 kB/s, however busy the machine.
                    rate = RATE.findall(received)[-1]
                    self.assertGreater(float(rate[0]) * UNITS[rate[1]], 100000, rate)
                    # Never as wide as the terminal, where it would wrap.
                    self.assertLess(max(map(len, drawn)), columns, drawn)
                else:
                    # Cut one column short of the terminal's width.
                    self.assertEqual(max(map(len, drawn)), (columns or 40) - 1, drawn)
                # Each line names the part its bytes have come to: at least
                # the one of its byte count less its rounding and a chunk.
                ends = list(itertools.accumulate(map(int, sizes)))
                for line in drawn:
                    part, amount, unit = re.match(rb"part (\d+): ([\d.]+) ([kM]?)B", line).groups()
                    done = float(amount) * UNITS[unit] - 50000 - 65536
                    self.assertGreaterEqual(int(part), 1 + sum(end <= done for end in ends), line)
                shown = screen(received)
                if term == "dumb":
                    self.assertNotIn(b"\x1b", received)
                    shown = [line.rstrip(b" ") for line in shown]
                self.assertEqual(shown, screen(out + err))

    def test_a_terminal_one_column_wide_shows_no_line(self):
        # All the line may take is the column a wrap would need.
        received, _, status = self.at_terminal(["data"], columns=1)
        self.assertEqual(status, 0)
        self.assertNotIn(b"part", received)
        self.assertEqual(screen(received), screen(expected_run("data", self.DATA, [])[0]))

    def test_every_byte_of_a_slow_pipe_is_counted(self):
        # 100 bytes, and 7 more after the first second, when the line may
        # show: the line drawn then shows all 107; and a single byte after
        # the first second, which has its rate too. A wrapper (Valgrind)
        # may take a second or more to start the program.
        gap = 4 if WRAPPER_IN_USE else 1.5
        for pieces, line in [([b"x" * 100, gap, b"y" * 7], rb"part 1: 107 B, \d+ B/s"),
                             ([gap, b"x"], rb"part 1: 1 B, \d+ B/s")]:
            with self.subTest(line=line):
                received, out, status = self.at_terminal(["/dev/stdin"], stdout_on_terminal=False,
                                                         input=pieces)
                data = b"".join(p for p in pieces if isinstance(p, bytes))
                self.assertEqual((out, status),
                                 expected_run("/dev/stdin", data, [], sized=False)[::2])
                self.assertRegex(received, line)

    def test_a_line_names_the_part_its_bytes_have_come_to(self):
        # A part of 100 bytes, then ten of 10 that come together after the
        # first second, hashed side by side where the lanes pay, one by one
        # elsewhere. Byte counts under 1,000 are exact: the first line
        # drawn then has its bytes within the part it names, the last of
        # the ten (part 11 of 200 bytes) or the first of them (part 2 of 110).
        gap = 4 if WRAPPER_IN_USE else 1.5
        data = b"x" * 100 + bytes(range(100))
        sizes = [100] + [10] * 10
        received, out, status = self.at_terminal(
            ["/dev/stdin", *map(str, sizes)], stdout_on_terminal=False,
            input=[data[:100], gap, data[100:]])
        self.assertEqual((out, status), expected_run("/dev/stdin", data, sizes, sized=False)[::2])
        lines = re.findall(rb"part (\d+): (\d+) B,", received)
        self.assertTrue(lines, received)
        part, done = map(int, lines[0])
        ends = [0, *itertools.accumulate(sizes)]
        self.assertTrue(ends[part - 1] < done <= ends[part], lines)

    def test_an_input_of_no_known_size(self):
        received, out, status = self.at_terminal(["/dev/stdin", "100000"],
                                                 stdout_on_terminal=False, input=self.DATA)
        self.assertEqual((out, status),
                         expected_run("/dev/stdin", self.DATA, [100000], sized=False)[::2])
        self.assertRegex(received, UNSIZED_LINE)
        self.assertNotRegex(received, rb" of ")
        self.assertEqual(screen(received), [b""])

    def test_nothing_is_shown_in_the_first_second(self):
        expected_out, _, _ = expected_run("data", self.DATA, [])
        received, _, status = self.at_terminal(["data"], self.fault_env(TERM="xterm"))
        self.assertEqual((received, status), (expected_out.replace(b"\n", b"\r\n"), 0))

    def test_nothing_changes_when_standard_error_is_no_terminal(self):
        sizes = [1000000, 5000000]
        self.assertEqual(self.run_slicesum("data", *map(str, sizes), env=self.slow),
                         expected_run("data", self.DATA, sizes))

    def test_no_line_on_a_terminal_that_is_not_the_controlling_one(self):
        # `setsid slicesum data > out &` at a shell: standard error is the
        # shell's terminal, but not this program's; the line would land on
        # the prompt and the text being typed.
        received, out, status = self.at_terminal(["data"], controlling=False,
                                                 stdout_on_terminal=False)
        self.assertEqual((received, out, status), (b"", *expected_run("data", self.DATA, [])[::2]))

    def at_shell(self, script):
        """A shell with job control, on the terminal as its controlling
        terminal, runs the script with the program's command line as "$@".
        The preload is for the program alone, not the shell (which under
        qemu is not even of the program's processor)."""
        env = dict(self.slow)
        env["SLICESUM_TEST_PRELOAD"] = env.pop("LD_PRELOAD")
        script = "set -m\n" + script.replace("PROGRAM", 'LD_PRELOAD=$SLICESUM_TEST_PRELOAD "$@"')
        terminal = Terminal(["sh", "-c", script, "sh", *self.command("data")], self.dir, env)
        return terminal

    def test_a_background_job_draws_nothing(self):
        # In the foreground the line is drawn; as a background job, nothing
        # is drawn and nothing is erased.
        received, _, status = self.at_shell("PROGRAM >/dev/null").finish()
        self.assertEqual(status, 0)
        self.assertRegex(received, SIZED_LINE)
        self.assertEqual(self.at_shell("PROGRAM >/dev/null & wait $!").finish(), (b"", b"", 0))

    def test_signals_that_end_the_run_take_the_line_away(self):
        if WRAPPER_IN_USE:
            self.skipTest("the signals would end the wrapper, which reports on it")
        for signal_number in [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT]:
            with self.subTest(signal=signal_number.name):
                terminal = Terminal(self.command("data", "1000"), self.dir, self.slow)
                terminal.wait_for(ANY_LINE)
                terminal.proc.send_signal(signal_number)
                received, _, status = terminal.finish()
                # Ended by the signal itself, as without the handler.
                self.assertEqual(status, -signal_number)
                self.assertTrue(received.endswith(ERASE), received[-200:])
                self.assertEqual(screen(received)[-1], b"")
        # In the first second no line is up: the handler writes nothing.
        with self.subTest("before any line"):
            terminal = Terminal(self.command("data", "1000"), self.dir, self.slow,
                                stdout_on_terminal=False)
            time.sleep(0.3)
            terminal.proc.send_signal(signal.SIGTERM)
            received, _, status = terminal.finish()
            self.assertEqual((received, status), (b"", -signal.SIGTERM))

    def test_a_window_made_narrower_on_a_terminal_without_the_escape(self):
        # TERM=dumb (an Emacs shell buffer): drawn at 60 columns, then the
        # window is made 20 wide. Spaces over the old line must stop short of
        # the new width, or they would wrap onto a row of their own.
        terminal = Terminal(self.command("data"), self.dir, dict(self.slow, TERM="dumb"),
                            columns=60, stdout_on_terminal=False)
        terminal.wait_for(re.compile(rb"\rpart .{30}"))
        terminal.resize(20)
        resized_at = len(terminal.received)
        received, out, status = terminal.finish()
        self.assertEqual((out, status), expected_run("data", self.DATA, [])[::2])
        after = received[resized_at:]
        # What a line may hold, from one carriage return to the next.
        self.assertLessEqual(max(len(piece) for piece in after.split(b"\r")), 19, after)
        # The same when a signal ends the run at once, before the line is
        # drawn again: the handler's spaces stop short of the new width too.
        if WRAPPER_IN_USE:
            return  # the signal would end the wrapper
        terminal = Terminal(self.command("data"), self.dir, dict(self.slow, TERM="dumb"),
                            columns=60, stdout_on_terminal=False)
        terminal.wait_for(re.compile(rb"\rpart .{30}"))
        terminal.resize(20)
        resized_at = len(terminal.received)
        terminal.proc.send_signal(signal.SIGTERM)
        received, _, status = terminal.finish()
        self.assertEqual(status, -signal.SIGTERM)
        after = received[resized_at:]
        self.assertLessEqual(max(len(piece) for piece in after.split(b"\r")), 19, after)
        # And what the terminal still shows of the line, its first 19
        # columns, is blank.
        self.assertEqual(screen(received)[-1][:19].strip(b" "), b"", received[-200:])

    def test_a_signal_ends_a_run_whose_terminal_is_stopped(self):
        # Ctrl-S on the terminal (flow control), then SIGTERM: the erase must
        # not wait for the terminal, and the status is the signal's at once.
        if WRAPPER_IN_USE:
            self.skipTest("the signal would end the wrapper")
        terminal = Terminal(self.command("data", "1000"), self.dir, self.slow,
                            stdout_on_terminal=False)
        terminal.wait_for(ANY_LINE)
        terminal.type(b"\x13")
        time.sleep(0.6)  # a redraw or two, which now wait for the terminal
        terminal.proc.send_signal(signal.SIGTERM)
        try:
            terminal.proc.wait(timeout=2)
        except subprocess.TimeoutExpired:
            terminal.type(b"\x11")  # let it go, to end the test
            raise
        received, out, status = terminal.finish()
        self.assertEqual(status, -signal.SIGTERM)
        self.assertEqual(out, HEADER + row(1, self.DATA[:1000]))

    def test_a_stopped_run_takes_the_line_away_and_draws_it_again(self):
        # Ctrl-Z at a shell with job control, twice: each time the line goes
        # before the stop, and comes back once the job runs in the
        # foreground again.
        if WRAPPER_IN_USE:
            self.skipTest("the stop would be the wrapper's")
        pid_file = self.path("pid")
        terminal = self.at_shell("PROGRAM >/dev/null &\necho $! >%s\nfg >/dev/null\nfg >/dev/null"
                                 "\nfg >/dev/null" % pid_file)
        terminal.wait_for(ANY_LINE)
        with open(pid_file) as f:
            pid = int(f.read())
        stops = []
        for stop in range(2):
            stops.append(len(terminal.received))
            os.kill(pid, signal.SIGTSTP)
            if stop == 0:
                # Drawn again after the first stop, before the second.
                terminal.wait_for(re.compile(re.escape(ERASE) + rb"(.|\n)*\rpart "), start=stops[0])
            resumed = time.monotonic()
        received, _, status = terminal.finish()
        ran = time.monotonic() - resumed
        self.assertEqual(status, 0)
        # Drawn again once after a resume, then a few times a second at most.
        self.assertLessEqual(len(drawn_lines(received[stops[1]:])), ran / 0.25 + 2)
        for start, end in [(stops[0], stops[1]), (stops[1], len(received))]:
            after = received[start:end]
            erased_at = after.find(ERASE)
            self.assertNotEqual(erased_at, -1, after)
            self.assertIn(b"\rpart ", after[erased_at:], after)
        self.assertEqual(screen(received)[-1], b"")


@windows_only
class WindowsConsole(SlicesumTest):
    """Under Wine a pseudo-terminal is a console, drawn through escapes of
    Wine's own (cursor moves, "\x1b[1C" for a blank)."""

    def test_names_outside_ascii_read_on_the_console(self):
        # The console would take bytes in its own code page: the message goes
        # out as the characters its UTF-8 encodes.
        received, _, status = Terminal(self.command("нет.txt"), self.dir, None).finish()
        shown = re.sub(rb"\x1b\[(\d*)C", lambda m: b" " * int(m.group(1) or 1), received)
        shown = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", shown)
        self.assertEqual(status, 1)
        self.assertIn("нет.txt: ".encode() + NO_SUCH_FILE, shown)


if __name__ == "__main__":
    main()
