#!/usr/bin/python3
"""Copies the fonts a font list names from their Debian packages, each with its licence.

    copy_fonts.py LIST OUT_DIR

LIST: NAME PACKAGE FILE-PATTERN a line; the pattern must match exactly one installed file.
"""

import glob
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from bundlelib import fail, read_lines, write_bytes


def main():
    if len(sys.argv) != 3:
        fail("usage: copy_fonts.py LIST OUT_DIR")
    list_path, out_dir = sys.argv[1:]
    for number, words in read_lines(list_path):
        where = "%s:%d" % (list_path, number)
        if len(words) != 3:
            fail("%s: want NAME PACKAGE FILE-PATTERN" % where)
        name, package, pattern = words
        matches = sorted(glob.glob(pattern))
        if len(matches) != 1:
            fail("%s: %s matches %d files; is %s installed (scripts/setup)?" % (where, pattern, len(matches), package))
        licence = "/usr/share/doc/%s/copyright" % package
        if not os.path.exists(licence):
            fail("%s: no licence file %s" % (where, licence))
        with open(matches[0], "rb") as f:
            write_bytes(os.path.join(out_dir, name), f.read())
        with open(licence, "rb") as f:
            note = ("%s is %s from the Debian package %s.\n\n" % (name, os.path.basename(matches[0]), package)).encode()
            write_bytes(os.path.join(out_dir, os.path.splitext(name)[0] + "-LICENSE.txt"), note + f.read())


if __name__ == "__main__":
    main()
