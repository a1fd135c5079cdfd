#!/usr/bin/python3
"""Writes a TMX tile map (base64 + zlib layers, one tileset) from a compact map source.

    make_tmx.py MAP.txt TILES.txt OUT.tmx

MAP.txt:
    size WxH [image=NAME.png]     at most 100x100 tiles; the tileset image, default battleTiles.png
    layer NAME [fill=GID]         then H rows of W GIDs (0 empty), or none with fill=
The tileset is the one TILES.txt describes (make_tileset.py draws its image).
"""

import base64
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from bundlelib import fail, parse_options, parse_size, read_lines, write_text
from make_tileset import read_header

MAX_TILES = 100


def read_map(path, count):
    size = None
    layers = []
    image = "battleTiles.png"
    for number, words in read_lines(path):
        where = "%s:%d" % (path, number)
        if words[0] == "size":
            size = parse_size(words[1], where) if len(words) > 1 else fail("%s: size wants WxH" % where)
            image = parse_options(words[2:], where).get("image", image)
            if not (1 <= size[0] <= MAX_TILES and 1 <= size[1] <= MAX_TILES):
                fail("%s: a map is 1 to %d tiles a side" % (where, MAX_TILES))
        elif words[0] == "layer":
            if size is None:
                fail("%s: `size` comes before the layers" % where)
            if len(words) < 2:
                fail("%s: a layer needs a name" % where)
            options = parse_options(words[2:], where)
            fill = int(options["fill"]) if "fill" in options else None
            layers.append({"name": words[1], "fill": fill, "rows": [], "where": where})
        else:
            if not layers:
                fail("%s: tile rows come after a `layer` line" % where)
            try:
                row = [int(w) for w in words]
            except ValueError:
                fail("%s: a tile row holds GIDs" % where)
            if len(row) != size[0]:
                fail("%s: %d GIDs, the map is %d wide" % (where, len(row), size[0]))
            if any(not 0 <= g <= count for g in row):
                fail("%s: GIDs run from 0 (empty) to %d" % (where, count))
            layers[-1]["rows"].append(row)
    if size is None or not layers:
        fail("%s: a map needs a size and at least one layer" % path)
    for layer in layers:
        if not layer["rows"]:
            if layer["fill"] is None:
                fail("%s: layer %s has no rows and no fill=" % (layer["where"], layer["name"]))
            layer["rows"] = [[layer["fill"]] * size[0] for _ in range(size[1])]
        if len(layer["rows"]) != size[1]:
            fail("%s: layer %s has %d rows, the map is %d high" % (layer["where"], layer["name"], len(layer["rows"]),
                                                                  size[1]))
    return size, layers, image


def main():
    if len(sys.argv) != 4:
        fail("usage: make_tmx.py MAP.txt TILES.txt OUT.tmx")
    map_path, tiles_path, out = sys.argv[1:]
    tw, th, columns, count = read_header(tiles_path)
    (width, height), layers, image = read_map(map_path, count)
    rows = (count + columns - 1) // columns
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<map version="1.2" tiledversion="1.2.0" orientation="orthogonal" renderorder="right-down" '
             'width="%d" height="%d" tilewidth="%d" tileheight="%d" infinite="0" nextlayerid="%d" nextobjectid="1">'
             % (width, height, tw, th, len(layers) + 1),
             ' <tileset firstgid="1" name="battle" tilewidth="%d" tileheight="%d" tilecount="%d" columns="%d">'
             % (tw, th, count, columns),
             '  <image source="%s" width="%d" height="%d"/>' % (image, tw * columns, th * rows),
             ' </tileset>']
    for i, layer in enumerate(layers, 1):
        raw = b"".join(struct.pack("<I", g) for row in layer["rows"] for g in row)
        data = base64.b64encode(zlib.compress(raw, 9)).decode("ascii")
        lines += [' <layer id="%d" name="%s" width="%d" height="%d">' % (i, layer["name"], width, height),
                  '  <data encoding="base64" compression="zlib">%s</data>' % data, " </layer>"]
    lines.append("</map>")
    write_text(out, "\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
