#!/usr/bin/env python3
"""The Windows program tells what it is: a version block and a manifest
that carry the project's version, and no time of its link, so that two
builds of one tree are the same bytes.

Usage: windows_exe_test.py PATH_TO_SLICESUM_EXE VERSION
"""
import re
import struct
import sys
import unittest

EXE = None
VERSION = None


def version_strings(image):
    """The name/value pairs of the version block's string table."""
    text = image.decode("utf-16-le", "replace") + image[1:].decode("utf-16-le", "replace")
    names = ["CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
             "OriginalFilename", "ProductName", "ProductVersion"]
    found = {}
    for name in names:
        match = re.search(name + "\0+([^\0]+)\0", text)
        if match:
            found[name] = match.group(1)
    return found


class WindowsProgram(unittest.TestCase):
    def setUp(self):
        with open(EXE, "rb") as f:
            self.image = f.read()

    def test_no_link_time(self):
        header = struct.unpack_from("<I", self.image, 0x3C)[0]
        self.assertEqual(self.image[header:header + 4], b"PE\0\0")
        self.assertEqual(struct.unpack_from("<I", self.image, header + 8)[0], 0)

    def test_version_block(self):
        strings = version_strings(self.image)
        self.assertEqual(strings.get("FileVersion"), VERSION)
        self.assertEqual(strings.get("ProductVersion"), VERSION)
        self.assertEqual(strings.get("OriginalFilename"), "slicesum.exe")
        self.assertEqual(strings.get("ProductName"), "slicesum")
        self.assertIn("MIT", strings.get("LegalCopyright", ""))
        self.assertTrue(strings.get("FileDescription"))

    def test_manifest(self):
        start = self.image.find(b"<assembly")
        manifest = self.image[start:self.image.find(b"</assembly>", start)].decode()
        self.assertIn('version="%s.0"' % VERSION, manifest)
        self.assertIn("<activeCodePage", manifest)
        self.assertIn(">true</longPathAware>", manifest)
        # Windows 10 and 11.
        self.assertIn('<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>', manifest)


if __name__ == "__main__":
    EXE, VERSION = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main(verbosity=2)
