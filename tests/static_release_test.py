#!/usr/bin/env python3
"""A static release tarball: it holds the program, its manual page, the
README and the licence; the program needs no C library beside it (no
interpreter in its ELF headers); and it prints Python's rows for a few
inputs when run with no root file system of its architecture at all: under
the given emulator (qemu-ARCH-static, without -L), or with no emulator in
an empty root (chroot, as root; else just as it is).

Usage: static_release_test.py TARBALL [EMULATOR]
"""
import os
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile

from slicesum_oracle import expected_run

PT_INTERP = 3


def has_interpreter(path):
    """Whether the ELF file asks for a dynamic loader (a PT_INTERP header)."""
    with open(path, "rb") as f:
        ident = f.read(16)
        if ident[:4] != b"\x7fELF":
            raise ValueError("not an ELF file: " + path)
        wide = ident[4] == 2
        order = "<" if ident[5] == 1 else ">"
        f.seek(0)
        header = f.read(64 if wide else 52)
        if wide:
            phoff, = struct.unpack_from(order + "Q", header, 32)
            phentsize, phnum = struct.unpack_from(order + "HH", header, 54)
        else:
            phoff, = struct.unpack_from(order + "I", header, 28)
            phentsize, phnum = struct.unpack_from(order + "HH", header, 42)
        for i in range(phnum):
            f.seek(phoff + i * phentsize)
            kind, = struct.unpack(order + "I", f.read(4))
            if kind == PT_INTERP:
                return True
    return False


def main():
    tarball = sys.argv[1]
    emulator = sys.argv[2:]
    work = tempfile.mkdtemp(prefix="slicesum-static-")
    try:
        with tarfile.open(tarball) as archive:
            archive.extractall(work)
        top = os.path.join(work, os.path.basename(tarball)[:-len(".tar.gz")])
        for name in ["bin/slicesum", "share/man/man1/slicesum.1.gz",
                     "share/doc/slicesum/README.md", "LICENSE"]:
            if not os.path.isfile(os.path.join(top, name)):
                print("the tarball holds no " + name)
                return 1
        program = os.path.join(top, "bin", "slicesum")
        if has_interpreter(program):
            print("the program asks for a dynamic loader")
            return 1

        # The root the program runs in: its own folder, with the inputs.
        root = os.path.join(work, "root")
        os.mkdir(root)
        shutil.copy(program, os.path.join(root, "slicesum"))
        cases = [("abc", b"abc", [0]),
                 ("data", bytes((i * 131 + 7) & 0xFF for i in range(200000)), [65536, 1, 70000])]
        jail = not emulator and os.geteuid() == 0
        for name, data, sizes in cases:
            with open(os.path.join(root, name), "wb") as f:
                f.write(data)
            if emulator:
                argv = [*emulator, os.path.join(root, "slicesum"), name, *map(str, sizes)]
            else:
                argv = ["/slicesum" if jail else "./slicesum", name, *map(str, sizes)]
            proc = subprocess.run(argv, cwd=root, capture_output=True, env={}, timeout=300,
                                  preexec_fn=(lambda: os.chroot(root)) if jail else None)
            if (proc.stdout, proc.stderr, proc.returncode) != expected_run(name, data, sizes):
                print("%s %s: got %r %r %d" % (name, sizes, proc.stdout[:300], proc.stderr,
                                               proc.returncode))
                return 1
        print("%s: static, its rows right %s" % (os.path.basename(tarball),
              "under " + os.path.basename(emulator[0]) if emulator
              else "in an empty root" if jail else "as it is"))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
