#!/usr/bin/env python3
"""The claims of README.md and docs/ that a machine can check without
timing, checked against what the packages and programs of this commit are:
the files the source tarball holds, the C library the cross-built package
depends on, the sizes of the static and the dynamic program, the smallest
address-space limit (ulimit -v) the static program runs under, and the
peak resident memory of a run. Each figure a document gives must lie
within a small margin of the one measured here, so that a change that
moves it fails until the document says what is true. Run by scripts/test
--all after the packages are made.

Usage: claims_test.py REPO DIST [unittest arguments]
"""
import os
import re
import resource
import subprocess
import sys
import tarfile
import tempfile
import unittest

REPO = DIST = None


def document(name):
    with open(os.path.join(REPO, name), encoding="utf-8") as f:
        return " ".join(f.read().split())  # one line, as a claim may wrap


def number(text):
    return float(text.replace(",", ""))


def version():
    return subprocess.run(["dpkg-parsechangelog", "-l", os.path.join(REPO, "debian/changelog"),
                           "-SVersion"], capture_output=True, text=True, check=True).stdout.strip()


class Claims(unittest.TestCase):
    def unpacked(self, name):
        """The folder the static tarball or the Debian package of this
        name in DIST is unpacked into."""
        folder = tempfile.mkdtemp(prefix="slicesum-claims-")
        self.addCleanup(subprocess.run, ["rm", "-rf", folder])
        path = os.path.join(DIST, name)
        if name.endswith(".deb"):
            subprocess.run(["dpkg-deb", "-x", path, folder], check=True)
        else:
            with tarfile.open(path) as t:
                t.extractall(folder)
        return folder

    def static_program(self):
        folder = self.unpacked(f"slicesum-{version()}-linux-amd64.tar.gz")
        return os.path.join(folder, f"slicesum-{version()}-linux-amd64", "bin", "slicesum")

    def dynamic_program(self):
        return os.path.join(self.unpacked(f"slicesum_{version()}_amd64.deb"), "usr/bin/slicesum")

    def test_the_source_tarball_holds_every_tracked_file_but_gitignore(self):
        # README: "... which holds the same files as the checkout but .gitignore"
        self.assertIn("holds the same files but `.gitignore`", document("README.md"))
        tracked = set(subprocess.run(["git", "-C", REPO, "ls-files"], capture_output=True,
                                     text=True, check=True).stdout.split())
        with tarfile.open(os.path.join(DIST, f"slicesum_{version()}.tar.xz")) as t:
            held = {m.name.split("/", 1)[1] for m in t.getmembers() if m.isfile()}
        self.assertEqual(tracked - held, {".gitignore"})
        self.assertEqual(held - tracked, set())

    def test_the_cross_built_package_needs_the_c_library_the_page_names(self):
        claim = re.search(r"its C library ([\d.]+) or later", document("docs/other-machines.md"))
        self.assertIsNotNone(claim)
        depends = subprocess.run(["dpkg-deb", "-f", os.path.join(DIST, f"slicesum_{version()}_arm64.deb"),
                                  "Depends"], capture_output=True, text=True, check=True).stdout
        self.assertIn(f"libc6 (>= {claim.group(1)})", depends)

    def test_the_programs_sizes(self):
        claim = re.search(r"([\d,]+) KB of program against ([\d,]+) KB", document("docs/other-machines.md"))
        self.assertIsNotNone(claim)
        for program, kb in [(self.static_program(), claim.group(1)), (self.dynamic_program(), claim.group(2))]:
            with self.subTest(program=program):
                size = os.path.getsize(program)
                self.assertAlmostEqual(size / 1000, number(kb), delta=0.05 * number(kb))

    def test_the_smallest_address_space_the_static_program_runs_in(self):
        claim = re.search(r"the static amd64 program runs from ([\d,]+) KiB on", document("docs/other-machines.md"))
        self.assertIsNotNone(claim)
        program = self.static_program()
        fixture = os.path.join(os.path.dirname(program), "abc")
        with open(fixture, "wb") as f:
            f.write(b"abc")

        def runs(kib):
            def limit():
                resource.setrlimit(resource.RLIMIT_AS, (kib * 1024, kib * 1024))
            return subprocess.run([program, fixture], capture_output=True, preexec_fn=limit).returncode == 0

        low, high = 256, 16384
        self.assertTrue(runs(high))
        while high - low > 4:
            middle = (low + high) // 2
            if runs(middle):
                high = middle
            else:
                low = middle
        self.assertAlmostEqual(high, number(claim.group(1)), delta=0.02 * number(claim.group(1)))

    def test_the_peak_memory_of_a_run(self):
        claim = re.search(r"some ([\d.]+) to ([\d.]+) MiB for a file of any size", document("README.md"))
        self.assertIsNotNone(claim)
        static = re.search(r"some ([\d,]+) KiB against ([\d,]+) KiB", document("docs/other-machines.md"))
        self.assertIsNotNone(static)
        big = os.path.join(tempfile.mkdtemp(prefix="slicesum-claims-"), "big")
        self.addCleanup(subprocess.run, ["rm", "-rf", os.path.dirname(big)])
        with open(big, "wb") as f:
            f.truncate(64 << 20)
        for program, low, high in [
                (self.dynamic_program(), number(claim.group(1)) * 1024, number(claim.group(2)) * 1024),
                (self.static_program(), 0.85 * number(static.group(1)), 1.15 * number(static.group(1))),
                (self.dynamic_program(), 0.85 * number(static.group(2)), 1.15 * number(static.group(2)))]:
            with self.subTest(program=program):
                peak = subprocess.run(["/usr/bin/time", "-f", "%M", program, big], capture_output=True,
                                      text=True, check=True).stderr.split()[-1]
                self.assertGreaterEqual(int(peak), low)
                self.assertLessEqual(int(peak), high)


if __name__ == "__main__":
    REPO, DIST = os.path.abspath(sys.argv.pop(1)), os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
