#!/usr/bin/python3
"""Draws the loose images an image list names.

    make_images.py LIST OUT_DIR

LIST has one image a line: NAME WxH RECIPE [key=value ...] (recipes of art.py, or
`file file=NAME.png` for a small PNG beside the list). Only images whose bytes change are written.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import art
from bundlelib import fail, parse_options, parse_size, read_lines, save_png


def main():
    if len(sys.argv) != 3:
        fail("usage: make_images.py LIST OUT_DIR")
    list_path, out_dir = sys.argv[1:]
    names = set()
    for number, words in read_lines(list_path):
        where = "%s:%d" % (list_path, number)
        if len(words) < 3:
            fail("%s: want NAME WxH RECIPE" % where)
        name = words[0]
        if name in names or "/" in name:
            fail("%s: %s is listed twice or names a folder" % (where, name))
        names.add(name)
        width, height = parse_size(words[1], where)
        image = art.draw(words[2], width, height, parse_options(words[3:], where), where,
                         os.path.dirname(list_path))
        save_png(image, os.path.join(out_dir, name))


if __name__ == "__main__":
    main()
