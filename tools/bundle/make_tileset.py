#!/usr/bin/python3
"""Draws the tileset image a tile list describes.

    make_tileset.py TILES.txt OUT.png

TILES.txt: a first line `size WxH columns=C count=N`, then `FIRST[-LAST] RECIPE options`
lines drawing the tiles of those GIDs (1-based); later lines draw over earlier ones.
Recipes: ground (color=, speckle=), water (color=), rock (color=), tree, marker (color=).
"""

import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from PIL import Image, ImageDraw

import art
from bundlelib import fail, parse_color, parse_options, parse_size, read_lines, save_png


def read_header(path):
    for number, words in read_lines(path):
        where = "%s:%d" % (path, number)
        if words[0] != "size" or len(words) < 2:
            fail("%s: the first line is `size WxH columns=C count=N`" % where)
        width, height = parse_size(words[1], where)
        options = parse_options(words[2:], where)
        return width, height, int(options.get("columns", "10")), int(options.get("count", "100"))
    fail("%s: empty tile list" % path)


def tile(recipe, w, h, options, gid, where):
    rng = random.Random(gid)
    image = Image.new("RGBA", (w, h), parse_color(options.get("color", "6aa84f"), where))
    draw = ImageDraw.Draw(image)
    if recipe == "ground":
        if "speckle" in options:
            dot = parse_color(options["speckle"], where)
            for _ in range(14):
                x, y = rng.randrange(w - 3), rng.randrange(h - 3)
                draw.rectangle([x, y, x + 2, y + 1], fill=dot)
    elif recipe == "water":
        base = parse_color(options.get("color", "3a7ad0"), where)
        light = tuple(min(255, c + 50) for c in base[:3]) + (255,)
        for row in range(3):
            y = 10 + row * 15 + rng.randrange(4)
            draw.arc([rng.randrange(10), y, 30 + rng.randrange(15), y + 8], 200, 340, fill=light, width=2)
    elif recipe == "rock":
        base = parse_color(options.get("color", "808080"), where)
        image = Image.new("RGBA", (w, h), (0, 0, 0, 0))
        draw = ImageDraw.Draw(image)
        draw.rectangle([0, 0, w - 1, h - 1], fill=(106, 168, 79, 255))
        draw.polygon([(4, h - 6), (10, 10), (w // 2, 4), (w - 8, 12), (w - 4, h - 6)], fill=base, outline=art.OUTLINE)
    elif recipe == "tree":
        image = Image.new("RGBA", (w, h), (106, 168, 79, 255))
        image.alpha_composite(art.draw_tree(w, h, {}, where))
    elif recipe == "marker":
        image = Image.new("RGBA", (w, h), (0, 0, 0, 0))
        draw = ImageDraw.Draw(image)
        draw.rectangle([2, 2, w - 3, h - 3], outline=parse_color(options.get("color", "ffffff"), where), width=3)
        draw.text((8, h // 2 - 6), str(gid), fill=(255, 255, 255, 255))
    else:
        fail("%s: unknown tile recipe '%s'" % (where, recipe))
    return image


def main():
    if len(sys.argv) != 3:
        fail("usage: make_tileset.py TILES.txt OUT.png")
    path, out = sys.argv[1:]
    w, h, columns, count = read_header(path)
    rows = (count + columns - 1) // columns
    sheet = Image.new("RGBA", (w * columns, h * rows), (0, 0, 0, 0))
    lines = list(read_lines(path))[1:]
    for number, words in lines:
        where = "%s:%d" % (path, number)
        first, _, last = words[0].partition("-")
        try:
            first, last = int(first), int(last or first)
        except ValueError:
            fail("%s: want FIRST[-LAST] RECIPE" % where)
        if not 1 <= first <= last <= count or len(words) < 2:
            fail("%s: GIDs %s are outside 1-%d or no recipe" % (where, words[0], count))
        options = parse_options(words[2:], where)
        for gid in range(first, last + 1):
            index = gid - 1
            sheet.paste(tile(words[1], w, h, options, gid, where), ((index % columns) * w, (index // columns) * h))
    save_png(sheet, out)


if __name__ == "__main__":
    main()
