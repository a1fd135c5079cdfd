#!/usr/bin/python3
"""Writes the frame-animation file of the animation cache from an animation list.

    make_animations.py LIST OUT.plist SHEET.plist...

LIST has one animation a line: NAME DELAY LOOPS FRAME... A NAME of several words (a unit's name
and its state, "orc axeRun") is written in double quotes. Each frame must be a frame of one of
the given sheets, which the file also names so that the cache loads them first.
"""

import os
import re
import shlex
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from bundlelib import fail, plist_text, read_lines, write_text


def sheet_frames(path):
    text = open(path, encoding="utf-8").read()
    frames = text.split("<key>metadata</key>")[0]
    return set(re.findall(r"^\t\t<key>([^<]+)</key>", frames, re.M))


def main():
    if len(sys.argv) < 3:
        fail("usage: make_animations.py LIST OUT.plist SHEET.plist...")
    list_path, out_path, sheets = sys.argv[1], sys.argv[2], sys.argv[3:]
    known = set()
    for sheet in sheets:
        known |= sheet_frames(sheet)
    animations = {}
    for number, words in read_lines(list_path):
        where = "%s:%d" % (list_path, number)
        try:
            words = shlex.split(" ".join(words))
        except ValueError:
            fail("%s: a quoted NAME is not closed" % where)
        if len(words) < 4:
            fail("%s: want NAME DELAY LOOPS FRAME..." % where)
        name, frames = words[0], words[3:]
        try:
            delay, loops = float(words[1]), int(words[2])
        except ValueError:
            fail("%s: DELAY is seconds and LOOPS a whole number" % where)
        if name in animations:
            fail("%s: animation %s is listed twice" % (where, name))
        for frame in frames:
            if frame not in known:
                fail("%s: %s is no frame of %s" % (where, frame, ", ".join(os.path.basename(s) for s in sheets)))
        animations[name] = {
            "delayPerUnit": delay,
            "frames": [{"delayUnits": 1.0, "spriteframe": f} for f in frames],
            "loops": loops,
            "restoreOriginalFrame": False,
        }
    root = {
        "animations": dict(sorted(animations.items())),
        "properties": {"format": 2, "spritesheets": [os.path.basename(s) for s in sheets]},
    }
    write_text(out_path, plist_text(root))


if __name__ == "__main__":
    main()
