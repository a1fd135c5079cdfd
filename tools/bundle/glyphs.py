"""The pixel-font frames of a glyph design file, named as the pixel-font label asks for them.

Each design is 8 rows of 'X' (on) and '.' (off) under a header `char C` (C the character, or
0xNN). Every character gives a regular frame "<name>.png" and a bold frame "<name><name>.png"
(space has only "space.png", which the bold set uses too). Glyphs are white with a dark rim,
so the label's colour tints the letter and leaves the rim; all frames share one height.
"""

from PIL import Image

from bundlelib import fail

ROWS = 8
SPECIAL_NAMES = {" ": "space", ".": "dot", "/": "slash", ":": "colon"}
GLYPH = (255, 255, 255, 255)
RIM = (40, 40, 40, 150)


def frame_name(char):
    return SPECIAL_NAMES.get(char, char)


def read_designs(path, where):
    designs = {}
    char, rows = None, []
    try:
        text = open(path, encoding="utf-8").read()
    except OSError:
        fail("%s: cannot read %s" % (where, path))
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.strip()
        if line.startswith("#") or not line and char is None:
            continue
        if line.startswith("char "):
            if char is not None:
                fail("%s:%d: design of %r has %d rows, want %d" % (path, number, char, len(rows), ROWS))
            token = line[5:].strip()
            char = chr(int(token, 16)) if token.startswith("0x") and len(token) > 2 else token
            if len(char) != 1:
                fail("%s:%d: '%s' is not one character" % (path, number, token))
            if char in designs:
                fail("%s:%d: %r is designed twice" % (path, number, char))
            rows = []
            continue
        if char is None:
            fail("%s:%d: a design row before any 'char' header" % (path, number))
        if not line:
            continue
        if set(line) - set("X."):
            fail("%s:%d: design rows hold only 'X' and '.'" % (path, number))
        rows.append(line)
        if len(rows) == ROWS:
            if len(set(len(r) for r in rows)) != 1:
                fail("%s:%d: rows of %r differ in width" % (path, number, char))
            designs[char] = rows
            char = None
    if char is not None:
        fail("%s: design of %r is cut short" % (path, char))
    return designs


def render(rows, pixel, bold):
    on = {(x, y) for y, row in enumerate(rows) for x, mark in enumerate(row) if mark == "X"}
    if bold:
        on |= {(x + 1, y) for x, y in on}
    columns = sorted({x for x, _ in on})
    first, last = (columns[0], columns[-1]) if columns else (0, len(rows[0]) - 1)
    rim = 2 if bold else 1
    pad = 2  # the same for both sets, so regular and bold frames are equally tall
    width = (last - first + 1) * pixel + 2 * pad
    height = ROWS * pixel + 2 * pad
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    px = image.load()
    cells = set()
    for x, y in on:
        for sy in range(pixel):
            for sx in range(pixel):
                cells.add((pad + (x - first) * pixel + sx, pad + y * pixel + sy))
    for x, y in cells:
        for dx in range(-rim, rim + 1):
            for dy in range(-rim, rim + 1):
                p = (x + dx, y + dy)
                if p not in cells and 0 <= p[0] < width and 0 <= p[1] < height:
                    px[p] = RIM
    for p in cells:
        px[p] = GLYPH
    return image


def frames(path, options, where):
    pixel = int(options.get("pixel", "4"))
    designs = read_designs(path, where)
    out = []
    for char, rows in designs.items():
        name = frame_name(char)
        out.append((name + ".png", render(rows, pixel, False), None, where))
        if char != " ":
            out.append((name + name + ".png", render(rows, pixel, True), None, where))
    return out
