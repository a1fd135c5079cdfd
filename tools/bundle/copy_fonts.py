#!/usr/bin/python3
"""Copies the fonts a font list names from their Debian packages, each with its licence.

    copy_fonts.py LIST OUT_DIR

LIST: NAME PACKAGE FILE-PATTERN [+ PACKAGE FILE-PATTERN] a line; each pattern must match exactly
one installed file. With a second font, the first is given the Latin letters (U+00A0 to U+024F),
Hangul and CJK ideographs it lacks from the second, scaled to its size, under a family name of
its own.
"""

import glob
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from bundlelib import fail, read_lines, write_bytes
from truetype import FontError, character_map, merged, tables_of

# A label's letters: Latin beyond ASCII, the Hangul letters and syllables, the CJK ideographs.
WANTED = list(range(0x00A0, 0x0250)) + list(range(0x3130, 0x3190)) + list(range(0x4E00, 0xA000)) + \
    list(range(0xAC00, 0xD7A4))
FAMILY = "Skirmora Labels"


def installed(pattern, package, where):
    matches = sorted(glob.glob(pattern))
    if len(matches) != 1:
        fail("%s: %s matches %d files; is %s installed (scripts/setup)?" % (where, pattern, len(matches), package))
    licence = "/usr/share/doc/%s/copyright" % package
    if not os.path.exists(licence):
        fail("%s: no licence file %s" % (where, licence))
    return matches[0], licence


def main():
    if len(sys.argv) != 3:
        fail("usage: copy_fonts.py LIST OUT_DIR")
    list_path, out_dir = sys.argv[1:]
    for number, words in read_lines(list_path):
        where = "%s:%d" % (list_path, number)
        if len(words) not in (3, 6) or (len(words) == 6 and words[3] != "+"):
            fail("%s: want NAME PACKAGE FILE-PATTERN [+ PACKAGE FILE-PATTERN]" % where)
        name, package, pattern = words[:3]
        path, licence = installed(pattern, package, where)
        sources = [(path, package, licence)]
        if len(words) == 6:
            donor, donor_licence = installed(words[5], words[4], where)
            sources.append((donor, words[4], donor_licence))
            try:
                data, taken = merged(path, sources[1][0], WANTED, FAMILY)
            except (FontError, OSError) as error:
                fail("%s: %s" % (where, error))
            if not taken or not set(taken) <= set(character_map(tables_of(data, name))):
                fail("%s: %s gave %s no letters" % (where, sources[1][0], path))
            note = "%s is %s from the Debian package %s, renamed %s, with the letters %s from %s of %s.\n\n" % (
                name, os.path.basename(path), package, FAMILY, "".join(map(chr, taken)), os.path.basename(sources[1][0]),
                words[4])
        else:
            with open(path, "rb") as f:
                data = f.read()
            note = "%s is %s from the Debian package %s.\n\n" % (name, os.path.basename(path), package)
        write_bytes(os.path.join(out_dir, name), data)
        licences = b""
        for _, source_package, source_licence in sources:
            with open(source_licence, "rb") as f:
                licences += ("The licence of %s:\n\n" % source_package).encode() + f.read() + b"\n"
        write_bytes(os.path.join(out_dir, os.path.splitext(name)[0] + "-LICENSE.txt"), note.encode() + licences)


if __name__ == "__main__":
    main()
