#!/usr/bin/python3
"""Draws the frames a sheet source lists and packs them into one sprite sheet.

    pack_sheet.py SOURCE_DIR OUT.png OUT.plist

SOURCE_DIR/frames.txt has one frame a line:
    NAME WxH [anchor=X,Y] RECIPE [key=value ...]
where RECIPE is a drawing recipe of art.py or `file file=NAME.png` (a small PNG beside the
list, of exactly that size). A line `glyphs FILE height=H` adds the pixel-font frames of a
glyph design file (see glyphs.py). The plist is the sprite-frame cache's format 3.

A unit's figure frame is stored trimmed to the pixels it draws, its place in the untrimmed frame
kept as the frame's offset: the sprite keeps the frame's size and draws where it did, and a tap
on a unit goes by the figure drawn rather than by the frame's empty margin around it.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from PIL import Image

import art
import glyphs
from bundlelib import fail, parse_options, parse_size, plist_text, read_lines, save_png, write_text

PADDING = 2
MAX_WIDTH = 2048
TRIMMED_RECIPES = ("figure",)


def read_frames(source_dir):
    list_path = os.path.join(source_dir, "frames.txt")
    if not os.path.exists(list_path):
        fail("%s: no frames.txt" % source_dir)
    frames = []
    for number, words in read_lines(list_path):
        where = "%s:%d" % (list_path, number)
        if words[0] == "glyphs":
            if len(words) < 2:
                fail("%s: glyphs wants a design file" % where)
            options = parse_options(words[2:], where)
            frames.extend(frame + (False,) for frame in glyphs.frames(os.path.join(source_dir, words[1]), options, where))
            continue
        if len(words) < 3:
            fail("%s: want NAME WxH RECIPE" % where)
        name = words[0]
        width, height = parse_size(words[1], where)
        rest = words[2:]
        anchor = None
        if rest and rest[0].startswith("anchor="):
            try:
                ax, ay = (float(v) for v in rest[0][len("anchor="):].split(","))
            except ValueError:
                fail("%s: anchor wants X,Y" % where)
            anchor = (ax, ay)
            rest = rest[1:]
        if not rest:
            fail("%s: no recipe" % where)
        options = parse_options(rest[1:], where)
        image = art.draw(rest[0], width, height, options, where, source_dir)
        frames.append((name, image, anchor, where, rest[0] in TRIMMED_RECIPES))
    seen = {}
    for name, _, _, where, _ in frames:
        if name in seen:
            fail("%s: frame %s is already listed at %s" % (where, name, seen[name]))
        seen[name] = where
    return frames


def pack(frames):
    """Shelf packing, tallest first: returns the sheet size and each frame's position."""
    if not frames:
        fail("a sheet needs at least one frame")
    area = sum((f[1].size[0] + PADDING) * (f[1].size[1] + PADDING) for f in frames)
    widest = max(f[1].size[0] for f in frames) + PADDING
    width = max(widest, min(MAX_WIDTH, int((area ** 0.5) * 1.15)))
    width = (width + 63) // 64 * 64
    order = sorted(range(len(frames)), key=lambda i: (-frames[i][1].size[1], frames[i][0]))
    places = {}
    x = y = shelf = 0
    for i in order:
        w, h = frames[i][1].size
        if x + w + PADDING > width:
            x, y, shelf = 0, y + shelf, 0
        places[i] = (x + PADDING // 2, y + PADDING // 2)
        x += w + PADDING
        shelf = max(shelf, h + PADDING)
    height = y + shelf
    return (width, (height + 3) // 4 * 4), places


def trimmed(frame):
    """The frame with its image cut to its opaque pixels when its recipe asks for it, and the
    untrimmed size with the offset of the cut's centre from the frame's (y up, as sprites have it)."""
    name, image, anchor, where, trim = frame
    size = image.size
    box = image.getchannel("A").getbbox() if trim else None
    if not box or box == (0, 0) + size:
        return name, image, anchor, where, (size, (0, 0))
    left, top, right, bottom = box
    offset = ((left + right - size[0]) / 2.0, (size[1] - top - bottom) / 2.0)
    return name, image.crop(box), anchor, where, (size, offset)


def main():
    if len(sys.argv) != 4:
        fail("usage: pack_sheet.py SOURCE_DIR OUT.png OUT.plist")
    source_dir, out_png, out_plist = sys.argv[1:]
    frames = [trimmed(frame) for frame in read_frames(source_dir)]
    (width, height), places = pack(frames)
    sheet = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    entries = {}
    for i, (name, image, anchor, _, (source, offset)) in enumerate(frames):
        x, y = places[i]
        sheet.paste(image, (x, y))
        w, h = image.size
        entry = {
            "aliases": [],
            "spriteOffset": "{%g,%g}" % offset,
            "spriteSize": "{%d,%d}" % (w, h),
            "spriteSourceSize": "{%d,%d}" % source,
            "textureRect": "{{%d,%d},{%d,%d}}" % (x, y, w, h),
            "textureRotated": False,
        }
        if anchor:
            entry["anchor"] = "{%g,%g}" % anchor
        entries[name] = entry
    texture = os.path.basename(out_png)
    root = {
        "frames": dict(sorted(entries.items())),
        "metadata": {
            "format": 3,
            "pixelFormat": "RGBA8888",
            "premultiplyAlpha": False,
            "realTextureFileName": texture,
            "size": "{%d,%d}" % (width, height),
            "textureFileName": texture,
        },
    }
    save_png(sheet, out_png)
    write_text(out_plist, plist_text(root))


if __name__ == "__main__":
    main()
