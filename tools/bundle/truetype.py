"""TrueType fonts as the bundle needs them: the characters a font maps, and a font given the
letters it lacks from another (glyph outlines only, scaled to its em; hinting kept for its own)."""

import struct

# Composite glyph flags.
ARG_WORDS, ARGS_XY, HAS_SCALE, MORE, HAS_XY_SCALE, HAS_2X2, HAS_INSTRUCTIONS = 0x1, 0x2, 0x8, 0x20, 0x40, 0x80, 0x100
# Tables that index every glyph or describe the font's own source, which a merge does not keep.
DROPPED = {b"hdmx", b"LTSH", b"VDMX", b"TSI0", b"TSI1", b"TSI2", b"TSI3", b"TSI5", b"DSIG"}


class FontError(ValueError):
    pass


def read_tables(path):
    """{tag: bytes} of a font file, the first face of a collection."""
    with open(path, "rb") as f:
        return tables_of(f.read(), path)


def tables_of(data, path):
    offset = struct.unpack_from(">I", data, 12)[0] if data[:4] == b"ttcf" else 0
    try:
        count = struct.unpack_from(">H", data, offset + 4)[0]
        tables = {}
        for i in range(count):
            tag, _, at, length = struct.unpack_from(">4sIII", data, offset + 12 + 16 * i)
            tables[tag] = data[at:at + length]
    except struct.error as error:
        raise FontError("%s: not a font (%s)" % (path, error))
    if b"cmap" not in tables:
        raise FontError("%s: not a font with a character map" % path)
    return tables


def character_map(tables):
    """{character: glyph} of the font's Unicode subtables of format 4 and 12."""
    cmap = tables[b"cmap"]
    found = {}
    try:
        for i in range(struct.unpack_from(">H", cmap, 2)[0]):
            platform, encoding, at = struct.unpack_from(">HHI", cmap, 4 + 8 * i)
            if (platform, encoding) in ((0, 3), (0, 4), (3, 1), (3, 10)):
                found.update(_subtable(cmap, at))
    except struct.error as error:
        raise FontError("a broken character map (%s)" % error)
    return found


def _subtable(data, at):
    form = struct.unpack_from(">H", data, at)[0]
    found = {}
    if form == 4:
        segments = struct.unpack_from(">H", data, at + 6)[0] // 2
        ends = struct.unpack_from(">%dH" % segments, data, at + 14)
        starts = struct.unpack_from(">%dH" % segments, data, at + 16 + 2 * segments)
        deltas = struct.unpack_from(">%dh" % segments, data, at + 16 + 4 * segments)
        ranges_at = at + 16 + 6 * segments
        ranges = struct.unpack_from(">%dH" % segments, data, ranges_at)
        for i in range(segments):
            for c in range(starts[i], ends[i] + 1):
                if c == 0xFFFF:
                    continue
                if ranges[i] == 0:
                    glyph = (c + deltas[i]) & 0xFFFF
                else:
                    glyph = struct.unpack_from(">H", data, ranges_at + 2 * i + ranges[i] + 2 * (c - starts[i]))[0]
                    glyph = (glyph + deltas[i]) & 0xFFFF if glyph else 0
                if glyph:
                    found[c] = glyph
    elif form == 12:
        for i in range(struct.unpack_from(">I", data, at + 12)[0]):
            start, end, glyph = struct.unpack_from(">III", data, at + 16 + 12 * i)
            for c in range(start, end + 1):
                if glyph + c - start:
                    found[c] = glyph + c - start
    return found


def characters(path):
    return set(character_map(read_tables(path)))


class _Glyphs:
    """A font's glyph outlines and advances."""

    def __init__(self, tables):
        self.tables = tables
        head = tables[b"head"]
        self.em = struct.unpack_from(">H", head, 18)[0]
        long_loca = struct.unpack_from(">h", head, 50)[0] == 1
        self.count = struct.unpack_from(">H", tables[b"maxp"], 4)[0]
        loca = tables[b"loca"]
        if long_loca:
            self.offsets = struct.unpack_from(">%dI" % (self.count + 1), loca)
        else:
            self.offsets = [2 * o for o in struct.unpack_from(">%dH" % (self.count + 1), loca)]
        metrics = struct.unpack_from(">H", tables[b"hhea"], 34)[0]
        hmtx = tables[b"hmtx"]
        self.advances = [struct.unpack_from(">H", hmtx, 4 * min(i, metrics - 1))[0] for i in range(self.count)]
        self.bearings = [struct.unpack_from(">h", hmtx, 4 * i + 2)[0] if i < metrics else
                         struct.unpack_from(">h", hmtx, 4 * metrics + 2 * (i - metrics))[0] for i in range(self.count)]

    def data(self, glyph):
        return self.tables[b"glyf"][self.offsets[glyph]:self.offsets[glyph + 1]]


def _scaled_simple(data, scale):
    """A simple glyph with its points scaled and its instructions left out."""
    contours = struct.unpack_from(">h", data, 0)[0]
    ends = struct.unpack_from(">%dH" % contours, data, 10)
    points = ends[-1] + 1 if contours else 0
    at = 10 + 2 * contours
    at += 2 + struct.unpack_from(">H", data, at)[0]
    flags = []
    while len(flags) < points:
        flag = data[at]
        at += 1
        repeat = 1
        if flag & 0x8:
            repeat += data[at]
            at += 1
        flags.extend([flag] * repeat)
    coordinates = []
    for short, same in ((0x2, 0x10), (0x4, 0x20)):
        value, values = 0, []
        for flag in flags:
            if flag & short:
                delta = data[at]
                at += 1
                value += delta if flag & same else -delta
            elif not flag & same:
                value += struct.unpack_from(">h", data, at)[0]
                at += 2
            values.append(value)
        coordinates.append([round(v * scale) for v in values])
    xs, ys = coordinates
    out = struct.pack(">h4h", contours, min(xs, default=0), min(ys, default=0), max(xs, default=0), max(ys, default=0))
    out += struct.pack(">%dHH" % contours, *ends, 0)
    out += bytes(flag & 0x1 for flag in flags)
    for values in (xs, ys):
        previous = 0
        for value in values:
            out += struct.pack(">h", value - previous)
            previous = value
    return out, points, contours, (min(xs, default=0), max(xs, default=0))


def _scaled_composite(data, scale, remap):
    """A composite glyph with its offsets scaled, its parts renumbered, without instructions."""
    out = bytearray(struct.pack(">h4h", -1, *[round(v * scale) for v in struct.unpack_from(">4h", data, 2)]))
    at, parts = 10, []
    while True:
        flags, glyph = struct.unpack_from(">HH", data, at)
        at += 4
        if flags & ARG_WORDS:
            args = struct.unpack_from(">hh" if flags & ARGS_XY else ">HH", data, at)
            at += 4
        else:
            args = struct.unpack_from(">bb" if flags & ARGS_XY else ">BB", data, at)
            at += 2
        if flags & ARGS_XY:
            args = tuple(round(a * scale) for a in args)
        transform_size = 2 if flags & HAS_SCALE else 4 if flags & HAS_XY_SCALE else 8 if flags & HAS_2X2 else 0
        transform = data[at:at + transform_size]
        at += transform_size
        parts.append(glyph)
        out_flags = (flags | ARG_WORDS) & ~HAS_INSTRUCTIONS
        out += struct.pack(">HH", out_flags, remap[glyph])
        out += struct.pack(">hh" if flags & ARGS_XY else ">HH", *args) + transform
        if not flags & MORE:
            break
    return bytes(out), parts


def _character_map_table(mapping):
    """A cmap of a format 4 subtable for the basic plane, where it fits, and a format 12 one."""
    def runs(codes):
        start = None
        for c in codes:
            if start is None:
                start = previous = c
            elif c == previous + 1 and mapping[c] - c == mapping[start] - start:
                previous = c
            else:
                yield start, previous
                start = previous = c
        if start is not None:
            yield start, previous

    codes = sorted(mapping)
    groups = list(runs(codes))
    format12 = struct.pack(">HHIII", 12, 0, 16 + 12 * len(groups), 0, len(groups))
    format12 += b"".join(struct.pack(">III", a, b, mapping[a]) for a, b in groups)
    basic = [g for g in runs(c for c in codes if c < 0xFFFF)] + [(0xFFFF, 0xFFFF)]
    subtables = []
    if 16 + 8 * len(basic) <= 0xFFFF:
        n = len(basic)
        power = 1 << (n.bit_length() - 1)
        body = struct.pack(">%dH" % n, *[b for _, b in basic]) + b"\0\0"
        body += struct.pack(">%dH" % n, *[a for a, _ in basic])
        body += struct.pack(">%dh" % n, *[((mapping.get(a, 1) - a + 0x8000) & 0xFFFF) - 0x8000 for a, _ in basic])
        body += b"\0\0" * n
        format4 = struct.pack(">7H", 4, 14 + len(body), 0, 2 * n, 2 * power, power.bit_length() - 1, 2 * (n - power))
        subtables.append(((3, 1), format4 + body))
    subtables.append(((3, 10), format12))
    header = struct.pack(">HH", 0, len(subtables))
    at = 4 + 8 * len(subtables)
    records, bodies = b"", b""
    for (platform, encoding), body in subtables:
        records += struct.pack(">HHI", platform, encoding, at + len(bodies))
        bodies += body
    return header + records + bodies


def _name_table(family):
    """Names that are the merged font's own: a modified font may not keep its sources' names."""
    names = {1: family, 2: "Bold", 3: family + " Bold", 4: family + " Bold", 6: family.replace(" ", "") + "-Bold"}
    strings = b"".join(value.encode("utf-16-be") for value in names.values())
    records, at = b"", 0
    for name_id, value in names.items():
        encoded = value.encode("utf-16-be")
        records += struct.pack(">6H", 3, 1, 0x409, name_id, len(encoded), at)
        at += len(encoded)
    return struct.pack(">3H", 0, len(names), 6 + len(records)) + records + strings


def _checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def _font_file(tables):
    tags = sorted(tables)
    power = 1 << (len(tags).bit_length() - 1)
    out = struct.pack(">IHHHH", 0x00010000, len(tags), 16 * power, power.bit_length() - 1, 16 * (len(tags) - power))
    at = 12 + 16 * len(tags)
    records, body = b"", b""
    for tag in tags:
        data = tables[tag]
        records += struct.pack(">4sIII", tag, _checksum(data), at + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    font = bytearray(out + records + body)
    head_at = at + sum(len(tables[t]) + (-len(tables[t]) % 4) for t in tags[:tags.index(b"head")])
    struct.pack_into(">I", font, head_at + 8, (0xB1B0AFBA - _checksum(bytes(font))) & 0xFFFFFFFF)
    return bytes(font)


def merged(base_path, donor_path, wanted, family):
    """The base font with the donor's glyphs for the wanted characters it lacks; its name is
    `family`. Returns the font's bytes and the characters taken."""
    base, donor = read_tables(base_path), read_tables(donor_path)
    if b"glyf" not in base or b"glyf" not in donor:
        raise FontError("only TrueType outlines merge: %s, %s" % (base_path, donor_path))
    base_map, donor_map = character_map(base), character_map(donor)
    taken = sorted(c for c in wanted if c not in base_map and c in donor_map)
    ours, theirs = _Glyphs(base), _Glyphs(donor)
    scale = ours.em / theirs.em
    # The donor's glyphs to copy, their parts first found by walking the composites.
    order, remap, pending = [], {}, [donor_map[c] for c in taken]
    while pending:
        glyph = pending.pop()
        if glyph in remap:
            continue
        remap[glyph] = ours.count + len(order)
        order.append(glyph)
        data = theirs.data(glyph)
        if data and struct.unpack_from(">h", data, 0)[0] < 0:
            pending.extend(_parts(data))
    maxp = bytearray(base[b"maxp"])
    # Points, contours, a composite's points and contours; parts of a composite, its depth.
    limits = list(struct.unpack_from(">4H", maxp, 6))
    elements, depth = struct.unpack_from(">HH", maxp, 28) if len(maxp) >= 32 else (0, 0)
    glyf, offsets = bytearray(base[b"glyf"]), list(ours.offsets)
    advances, bearings = list(ours.advances), list(ours.bearings)
    for glyph in order:
        data = theirs.data(glyph)
        if not data:
            out, x_min = b"", 0
        elif struct.unpack_from(">h", data, 0)[0] >= 0:
            out, points, contours, (x_min, _) = _scaled_simple(data, scale)
            limits[0], limits[1] = max(limits[0], points), max(limits[1], contours)
        else:
            out, parts = _scaled_composite(data, scale, remap)
            x_min = struct.unpack_from(">h", out, 2)[0]
            elements, depth = max(elements, len(parts)), max(depth, 1)
        glyf += out + b"\0" * (-len(out) % 4)
        offsets.append(len(glyf))
        advances.append(round(theirs.advances[glyph] * scale))
        bearings.append(x_min)
    # Composites may build from up to as many points and contours as the largest glyphs hold.
    limits[2], limits[3] = max(limits[2], 2 * limits[0]), max(limits[3], 2 * limits[1])
    count = ours.count + len(order)
    struct.pack_into(">H4H", maxp, 4, count, *limits)
    if len(maxp) >= 32:
        struct.pack_into(">HH", maxp, 28, elements, depth)
    head = bytearray(base[b"head"])
    struct.pack_into(">h", head, 50, 1)
    hhea = bytearray(base[b"hhea"])
    struct.pack_into(">H", hhea, 10, max(advances))
    struct.pack_into(">H", hhea, 34, count)
    tables = {tag: data for tag, data in base.items() if tag not in DROPPED}
    tables.update({
        b"glyf": bytes(glyf), b"loca": struct.pack(">%dI" % len(offsets), *offsets), b"maxp": bytes(maxp),
        b"head": bytes(head), b"hhea": bytes(hhea),
        b"hmtx": b"".join(struct.pack(">Hh", a, b) for a, b in zip(advances, bearings)),
        b"cmap": _character_map_table({**base_map, **{c: remap[donor_map[c]] for c in taken}}),
        b"name": _name_table(family),
        # Glyph names go: the merged glyphs have none in the base's list.
        b"post": struct.pack(">I", 0x00030000) + base[b"post"][4:32],
    })
    return _font_file(tables), taken


def _parts(data):
    """The glyphs a composite glyph is built of."""
    at, parts = 10, []
    while True:
        flags, glyph = struct.unpack_from(">HH", data, at)
        parts.append(glyph)
        at += 4 + (4 if flags & ARG_WORDS else 2)
        at += 2 if flags & HAS_SCALE else 4 if flags & HAS_XY_SCALE else 8 if flags & HAS_2X2 else 0
        if not flags & MORE:
            return parts
