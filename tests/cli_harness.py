"""What the command-line tests share: a fixture folder per test, running the
built program and comparing standard output, standard error and the exit
status byte for byte, the preloaded fault library, a pseudo-terminal, a
model of the screen, a small FUSE file system, and the part-size cases.

Each cli_*_test.py file takes the path of the program as its first argument:
  cli_inputs_test.py PATH_TO_SLICESUM [unittest arguments]
SLICESUM_TEST_WRAPPER and SLICESUM_TEST_PLATFORM are as in slicesum_oracle.py.
SLICESUM_READ_FAULT_LIB names the library that injects faults (Linux); the
tests that need it are skipped without it.
"""
import errno
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from slicesum_oracle import WINDOWS, WRAPPER, command, expected_run, on_platform, run

BINARY = None
HERE = os.path.dirname(os.path.abspath(__file__))

# The C runtime's texts for the error numbers the tests meet: the GNU C
# library's are Python's own; Microsoft's runtime words a few differently.
WINDOWS_REASONS = {
    errno.ENOENT: "No such file or directory",
    errno.EACCES: "Permission denied",
    errno.EISDIR: "Is a directory",
    errno.ENOSPC: "No space left on device",
    errno.ENAMETOOLONG: "Filename too long",
    errno.EPIPE: "Broken pipe",
    errno.EIO: "Input/output error",
}


def reason(code):
    """The system's text for an error number, as the program prints it."""
    return (WINDOWS_REASONS[code] if WINDOWS else os.strerror(code)).encode()


posix_only = unittest.skipIf(WINDOWS, "a POSIX input or stream")
windows_only = unittest.skipUnless(WINDOWS, "a Windows path or stream")

# A wrapper (valgrind, qemu, Wine) is a process of its own between the test
# and the program: limits, signals and the terminal would be its.
WRAPPER_IN_USE = bool(WRAPPER)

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
CHANGED = b": file changed as we read it\n"


def part_size_cases():
    """(text, verdict, value) of every line of part_size_cases.txt: verdict
    is "ok", "not-a-size" or "too-big"; the text's escapes are decoded."""
    cases = []
    with open(os.path.join(HERE, "part_size_cases.txt"), encoding="ascii") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            verdict, value, quoted = line.rstrip("\n").split("\t")
            text = quoted[1:-1].encode("ascii").decode("unicode_escape").encode("latin-1")
            cases.append((text, verdict, int(value) if value != "-" else None))
    return cases


class SlicesumTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="slicesum-cli-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def fixture(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return name

    def command(self, *args):
        return command(BINARY, *args)

    def run_slicesum(self, *args, **kwargs):
        """(stdout, stderr, status), run in the fixture folder so paths stay short.
        Standard input is empty unless input= gives it bytes, through a pipe."""
        if "input" not in kwargs and "stdin" not in kwargs:
            kwargs["stdin"] = subprocess.DEVNULL
        proc = run(BINARY, args, cwd=self.dir, timeout=300, **kwargs)
        return proc.stdout, proc.stderr, proc.returncode

    def run_with_stdout(self, stdout, *args, env=None, **kwargs):
        """(stderr, status) of a run whose standard output is the given file."""
        proc = subprocess.run(self.command(*args), cwd=self.dir, stdout=stdout,
                              stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, env=env,
                              timeout=60, **kwargs)
        return proc.stderr, proc.returncode

    def assert_run(self, args, out, err, status, **kwargs):
        """Runs the program; out and err are given with LF line ends."""
        self.assertEqual(self.run_slicesum(*args, **kwargs),
                         (on_platform(out), on_platform(err), status))

    def assert_like_oracle(self, name, data, sizes, **kwargs):
        self.fixture(name, data)
        self.assert_run([name, *map(str, sizes)], *expected_run(name, data, sizes), **kwargs)

    def loop_device(self, name):
        """A loop device over the fixture file name, detached at the end, or
        the test is skipped with the reason there is none."""
        if os.geteuid() != 0 or shutil.which("losetup") is None:
            self.skipTest("needs root and losetup for a loop device")
        attached = subprocess.run(["losetup", "--find", "--show", self.path(name)],
                                  capture_output=True, text=True)
        if attached.returncode != 0:
            self.skipTest("no loop device here: " + attached.stderr.strip())
        device = attached.stdout.strip()
        self.addCleanup(subprocess.run, ["losetup", "--detach", device], check=True)
        return device

    def fault_env(self, **settings):
        """The environment that preloads the fault library with these
        settings (SLICESUM_...), or the test is skipped without it."""
        library = os.environ.get("SLICESUM_READ_FAULT_LIB")
        if not library:
            self.skipTest("no fault library (SLICESUM_READ_FAULT_LIB)")
        env = dict(os.environ, LD_PRELOAD=library)
        env.update({key: str(value) for key, value in settings.items()})
        return env


def open_terminal(columns=80):
    """A pseudo-terminal (master, slave) of 24 rows and the given columns."""
    import fcntl  # POSIX only, like the terminal tests
    import pty
    import termios
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    return master, slave


def take_terminal():
    """In the child: a session of its own with the terminal on standard
    error as its controlling terminal, and so in its foreground; no core
    files from the signals the tests send."""
    import fcntl
    import resource
    import termios
    os.setsid()
    fcntl.ioctl(2, termios.TIOCSCTTY, 0)
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


class Terminal:
    """A command running with standard error on a pseudo-terminal, standard
    output there too unless stdout_on_terminal is false (then a pipe). With
    controlling (the default) the terminal is its controlling terminal and
    it is in the foreground; otherwise it runs in a session of its own
    without one, as `setsid` makes it. input, when given, is fed to standard
    input through a pipe: bytes, or a list of steps (bytes to write, or
    seconds to sleep). finish() gives (what the terminal received, what
    went to the pipe, status)."""

    def __init__(self, argv, cwd, env, columns=80, controlling=True, stdout_on_terminal=True,
                 input=None):
        master, slave = open_terminal(columns)
        self.proc = subprocess.Popen(
            argv, cwd=cwd, env=env,
            stdin=subprocess.PIPE if input is not None else subprocess.DEVNULL,
            stdout=slave if stdout_on_terminal else subprocess.PIPE, stderr=slave,
            preexec_fn=take_terminal if controlling else os.setsid)
        os.close(slave)
        self.master = master
        self.received = bytearray()
        self.out = b""
        self.threads = [threading.Thread(target=self._read_terminal, args=(master,))]
        if input is not None:
            self.threads.append(threading.Thread(target=self._feed, args=(input,)))
        if not stdout_on_terminal:
            self.threads.append(threading.Thread(target=self._read_stdout))
        for thread in self.threads:
            thread.start()

    def _read_terminal(self, master):
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # EIO: every holder of the terminal has closed it
                break
            if not chunk:
                break
            self.received += chunk
        os.close(master)

    def _feed(self, data):
        with self.proc.stdin:
            try:
                for step in data if isinstance(data, list) else [data]:
                    if isinstance(step, (int, float)):
                        time.sleep(step)
                    else:
                        self.proc.stdin.write(step)
                        self.proc.stdin.flush()
            except BrokenPipeError:
                pass

    def _read_stdout(self):
        with self.proc.stdout:
            self.out = self.proc.stdout.read()

    def resize(self, columns):
        """Makes the terminal this many columns wide, as a window resized."""
        import fcntl
        import termios
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))

    def type(self, data):
        """Bytes typed at the terminal: ^S (b"\\x13") stops its output, ^Q
        lets it go on."""
        os.write(self.master, data)

    def wait_for(self, pattern, timeout=60, start=0):
        """Waits until what the terminal received from offset start on
        matches the pattern."""
        deadline = time.monotonic() + timeout
        while pattern.search(bytes(self.received[start:])) is None:
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise AssertionError("never on the terminal: %r in %r"
                                     % (pattern.pattern, bytes(self.received)))
            time.sleep(0.01)

    def finish(self):
        status = self.proc.wait(timeout=300)
        for thread in self.threads:
            thread.join(timeout=60)
        return bytes(self.received), self.out, status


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


def fuse_python():
    """An interpreter that has fusepy (Debian's python3-fusepy), or None."""
    probe = "try:\n import fusepy\nexcept ImportError:\n import fuse"  # Debian's name, then PyPI's
    for python in [sys.executable, "/usr/bin/python3"]:
        if python and os.path.exists(python) and subprocess.run(
                [python, "-c", probe], capture_output=True).returncode == 0:
            return python
    return None


class FuseMount:
    """tests/fuse_fs.py mounted on a folder for the length of a test: files
    that lie about their size or fail when closed. skip() is called with the
    reason where FUSE cannot be had here."""

    def __init__(self, test, mount_point):
        if not os.path.exists("/dev/fuse"):
            test.skipTest("no /dev/fuse")
        python = fuse_python()
        if python is None:
            test.skipTest("no fusepy (python3-fusepy)")
        os.mkdir(mount_point)
        self.mount_point = mount_point
        self.log = open(mount_point + ".log", "w+")
        self.proc = subprocess.Popen([python, os.path.join(HERE, "fuse_fs.py"), mount_point],
                                     stdout=self.log, stderr=subprocess.STDOUT)
        test.addCleanup(self.unmount)
        deadline = time.monotonic() + 30
        while not os.path.ismount(mount_point):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.log.seek(0)
                test.skipTest("the FUSE file system did not mount: " + self.log.read().strip())
            time.sleep(0.05)

    def unmount(self):
        for tool in [["fusermount3", "-u"], ["fusermount", "-u"], ["umount"]]:
            if shutil.which(tool[0]) and subprocess.run(
                    [*tool, self.mount_point], capture_output=True).returncode == 0:
                break
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.log.close()


def main():
    """Runs the tests of the calling file on the program named first."""
    global BINARY
    BINARY = os.path.abspath(sys.argv.pop(1))
    # SLICESUM_TEST_FAILFAST=1 stops at the first failure, for mutation runs,
    # where one failure is the answer.
    unittest.main(module="__main__", verbosity=2,
                  failfast=os.environ.get("SLICESUM_TEST_FAILFAST") == "1")
