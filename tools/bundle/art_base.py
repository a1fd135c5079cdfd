"""Drawing recipes of the base hub's art: the green upgrade arrow, the scaffold of a building
under construction, the buildings at each of their levels, the hired stamp, the toast's ribbon
and the "coming soon" sign."""

from art import OUTLINE, SUPER, box, canvas, color_option, ellipse, finish, line, polygon

GREEN = (70, 190, 60, 255)
WOOD = (150, 102, 56, 255)


def draw_arrow(width, height, options, where):
    """A thick arrow pointing right (the code turns it), green with a light edge."""
    fill = color_option(options, "color", GREEN, where)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    shape = [(w * 0.06, h * 0.36), (w * 0.56, h * 0.36), (w * 0.56, h * 0.1), (w * 0.95, h * 0.5),
             (w * 0.56, h * 0.9), (w * 0.56, h * 0.64), (w * 0.06, h * 0.64)]
    polygon(draw, shape, fill, outline=OUTLINE, width=2)
    line(draw, [(w * 0.1, h * 0.42), (w * 0.58, h * 0.42)], (190, 250, 170, 255), max(1.0, h * 0.05))
    return finish(image, width, height)


def draw_scaffold(width, height, options, where):
    """A building site: a stone base rising behind a timber scaffold, a crane lowering a block
    and a hammer striking; the animation's frames (option step=0-3) swing the crane, raise the
    block and flash the hammer's spark."""
    step = int(options.get("step", "0")) % 4
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    rows = 2 + (step + 1) // 2
    top = h * (0.95 - 0.1 * rows)
    box(draw, w * 0.12, top, w * 0.88, h * 0.95, (168, 152, 120, 255), width=2)
    for row in range(rows):
        y = h * (0.95 - 0.1 * row)
        line(draw, [(w * 0.12, y), (w * 0.88, y)], (120, 108, 90, 255), 1.5)
        for k in range(4):
            x = w * (0.12 + 0.19 * k + (0.09 if row % 2 else 0.0))
            line(draw, [(x, y), (x, y - h * 0.1)], (120, 108, 90, 255), 1.0)
    for x in (0.16, 0.38, 0.62, 0.84):
        line(draw, [(w * x, h * 0.2), (w * x, h * 0.95)], WOOD, max(2.0, w * 0.035))
    for y in (0.3, 0.52):
        line(draw, [(w * 0.14, h * y), (w * 0.86, h * y)], WOOD, max(2.0, w * 0.03))
    line(draw, [(w * 0.16, h * 0.52), (w * 0.38, h * 0.3), (w * 0.62, h * 0.52), (w * 0.84, h * 0.3)], WOOD, 2.0)
    swing = (0.74, 0.66, 0.58, 0.66)[step]
    drop = (0.3, 0.24, 0.2, 0.26)[step]
    tip = (w * swing, h * 0.08)
    line(draw, [(w * 0.3, h * 0.95), (w * 0.3, h * 0.1)], (200, 160, 40, 255), max(2.0, w * 0.03))
    line(draw, [(w * 0.3, h * 0.12), tip], (200, 160, 40, 255), max(2.0, w * 0.03))
    line(draw, [tip, (tip[0], h * drop)], OUTLINE, 1.0)
    box(draw, tip[0] - w * 0.05, h * drop, tip[0] + w * 0.05, h * (drop + 0.08), (150, 140, 130, 255), width=1)
    # the hammer on the scaffold's floor, up then down
    hx, hy = w * 0.5, h * 0.52
    head = (hx + w * 0.08, hy - h * (0.12 if step % 2 == 0 else 0.03))
    line(draw, [(hx, hy), head], (110, 80, 50, 255), max(1.5, w * 0.02))
    box(draw, head[0] - w * 0.03, head[1] - h * 0.025, head[0] + w * 0.03, head[1] + h * 0.025, (120, 120, 130, 255), width=1)
    if step % 2 == 1:
        for dx, dy in ((0.05, -0.05), (0.09, -0.01), (0.02, -0.08)):
            line(draw, [(head[0], head[1]), (head[0] + w * dx, head[1] + h * dy)], (255, 220, 90, 255), 1.5)
    return finish(image, width, height)


# Roof colours of the building tiers: blue, green, purple, red, then gold.
TIER_ROOFS = [(58, 110, 214, 255), (70, 150, 70, 255), (130, 70, 170, 255), (190, 50, 40, 255), (230, 180, 40, 255)]
GOLD = (240, 200, 60, 255)
STONE = (196, 180, 150, 255)


def flag(draw, x, top, height, color):
    line(draw, [(x, top), (x, top - height)], OUTLINE, 1.5)
    polygon(draw, [(x, top - height), (x + height * 0.7, top - height * 0.8), (x, top - height * 0.6)], color)


def draw_level_castle(draw, w, h, level, roof):
    grow = 0.72 + 0.28 * level / 19.0
    left, right = w * (0.5 - 0.5 * grow), w * (0.5 + 0.5 * grow)
    base = h - 3
    span = right - left
    towers = 2 + (1 if level >= 5 else 0) + (1 if level >= 10 else 0)
    keep_top = h * (0.42 - 0.1 * level / 19.0)
    wall = STONE if level < 15 else (220, 214, 200, 255)
    box(draw, left + span * 0.14, keep_top, right - span * 0.14, base, wall)
    for i in range(5 + level // 5):
        bx = left + span * (0.16 + i * 0.68 / (5 + level // 5))
        box(draw, bx, keep_top - h * 0.05, bx + span * 0.05, keep_top + 1, wall)
    xs = [left + span * (0.0 + k * 0.84 / (towers - 1)) for k in range(towers)]
    for k, tx in enumerate(xs):
        inner = 0 < k < towers - 1
        ttop = h * (0.18 if not inner else 0.1) - h * 0.06 * level / 19.0
        box(draw, tx, ttop, tx + span * 0.16, base, wall)
        polygon(draw, [(tx - span * 0.02, ttop + 2), (tx + span * 0.08, ttop - h * 0.16), (tx + span * 0.18, ttop + 2)], roof)
        box(draw, tx + span * 0.06, ttop + h * 0.1, tx + span * 0.1, ttop + h * 0.16, (60, 50, 70, 255))
        if level >= 2:
            flag(draw, tx + span * 0.08, ttop - h * 0.16, h * 0.1, roof if level < 12 else GOLD)
        if level >= 12:
            line(draw, [(tx, ttop + 2), (tx + span * 0.16, ttop + 2)], GOLD, 2.0)
    door = (60, 40, 25, 255)
    draw.pieslice([(w * 0.42) * SUPER, (h * 0.64) * SUPER, (w * 0.58) * SUPER, (base + h * 0.16) * SUPER], 180, 360,
                  fill=door, outline=OUTLINE, width=SUPER)
    box(draw, w * 0.42, h * 0.72, w * 0.58, base, door)
    for k in range(min(level // 2, 4)):
        wx = w * (0.3 + 0.12 * k) if k < 2 else w * (0.62 + 0.12 * (k - 2))
        box(draw, wx, h * 0.52, wx + w * 0.05, h * 0.6, (250, 220, 120, 255))
    if level >= 6:
        box(draw, w * 0.47, keep_top + h * 0.04, w * 0.53, h * 0.6, roof, width=1)
    if level >= 16:
        cx, cy = w * 0.5, keep_top - h * 0.08
        polygon(draw, [(cx - w * 0.07, cy + h * 0.05), (cx - w * 0.07, cy - h * 0.03), (cx - w * 0.035, cy + h * 0.01),
                       (cx, cy - h * 0.05), (cx + w * 0.035, cy + h * 0.01), (cx + w * 0.07, cy - h * 0.03),
                       (cx + w * 0.07, cy + h * 0.05)], GOLD)


def draw_level_mine(draw, w, h, level, roof):
    base = h - 3
    grow = 0.75 + 0.25 * level / 19.0
    rock = (128, 118, 104, 255) if level < 10 else (112, 104, 98, 255)
    hill = [(w * (0.5 - 0.48 * grow), base), (w * (0.5 - 0.3 * grow), h * (0.45 - 0.1 * grow)),
            (w * 0.5, h * (0.3 - 0.15 * grow)), (w * (0.5 + 0.32 * grow), h * (0.42 - 0.1 * grow)),
            (w * (0.5 + 0.48 * grow), base)]
    polygon(draw, hill, rock)
    for k in range(3 + level // 4):
        rx = w * (0.2 + 0.6 * ((k * 37) % 11) / 11.0)
        ry = h * (0.55 + 0.3 * ((k * 53) % 7) / 7.0)
        ellipse(draw, rx, ry, rx + w * 0.06, ry + h * 0.04, (150, 140, 126, 255), width=1)
    draw.pieslice([(w * 0.36) * SUPER, (h * 0.5) * SUPER, (w * 0.64) * SUPER, (base + h * 0.3) * SUPER], 180, 360,
                  fill=(30, 24, 20, 255), outline=OUTLINE, width=SUPER)
    box(draw, w * 0.36, h * 0.64, w * 0.64, base, (30, 24, 20, 255))
    beam = (150, 102, 56, 255)
    line(draw, [(w * 0.36, base), (w * 0.36, h * 0.56)], beam, max(2.0, w * 0.035))
    line(draw, [(w * 0.64, base), (w * 0.64, h * 0.56)], beam, max(2.0, w * 0.035))
    line(draw, [(w * 0.33, h * 0.56), (w * 0.67, h * 0.56)], beam, max(2.0, w * 0.035))
    nuggets = 2 + level
    for k in range(min(nuggets, 14)):
        gx = w * (0.08 + 0.06 * (k % 7)) if k < 7 else w * (0.7 + 0.035 * (k % 7))
        gy = base - h * (0.04 + 0.04 * (k // 7))
        ellipse(draw, gx, gy - h * 0.04, gx + w * 0.05, gy, GOLD, width=1)
    if level >= 4:
        line(draw, [(w * 0.67, h * 0.56), (w * 0.67, h * 0.44)], OUTLINE, 1.0)
        ellipse(draw, w * 0.65, h * 0.44, w * 0.69, h * 0.5, (255, 220, 120, 255), width=1)
    if level >= 8:
        box(draw, w * 0.72, h * 0.56, w * 0.95, base, (170, 120, 70, 255))
        polygon(draw, [(w * 0.7, h * 0.58), (w * 0.835, h * 0.44), (w * 0.97, h * 0.58)], roof)
    if level >= 12:
        line(draw, [(w * 0.2, base), (w * 0.2, h * 0.2)], (200, 160, 40, 255), max(2.0, w * 0.03))
        line(draw, [(w * 0.2, h * 0.22), (w * 0.42, h * 0.22)], (200, 160, 40, 255), max(2.0, w * 0.03))
        box(draw, w * 0.38, h * 0.3, w * 0.44, h * 0.36, GOLD, width=1)
    box(draw, w * 0.42, base - h * 0.12, w * 0.58, base - h * 0.02, (110, 110, 120, 255), width=1)
    ellipse(draw, w * 0.43, base - h * 0.16, w * 0.57, base - h * 0.1, GOLD, width=1)
    if level >= 16:
        flag(draw, w * 0.5, h * (0.3 - 0.15 * grow), h * 0.12, GOLD)


def draw_level_mill(draw, w, h, level, roof):
    base = h - 3
    grow = 0.75 + 0.25 * level / 19.0
    left, right = w * (0.5 - 0.45 * grow), w * (0.5 + 0.3 * grow)
    top = h * (0.46 - 0.12 * level / 19.0)
    wood = (170, 120, 70, 255) if level < 10 else (150, 104, 60, 255)
    box(draw, left, top, right, base, wood)
    for k in range(5):
        y = top + (base - top) * (k + 1) / 6.0
        line(draw, [(left, y), (right, y)], (120, 84, 50, 255), 1.0)
    polygon(draw, [(left - w * 0.04, top + 2), ((left + right) / 2, top - h * 0.22), (right + w * 0.04, top + 2)], roof)
    if level >= 8:
        box(draw, left + (right - left) * 0.3, top - h * 0.16, left + (right - left) * 0.7, top - h * 0.04, wood)
    box(draw, (left + right) / 2 - w * 0.07, h * 0.7, (left + right) / 2 + w * 0.07, base, (60, 40, 25, 255))
    # the saw wheel beside the hall
    cx, cy, r = w * 0.86, h * 0.62, w * 0.11
    ellipse(draw, cx - r, cy - r, cx + r, cy + r, (180, 186, 196, 255), width=2)
    for k in range(8):
        import math
        a = k * math.pi / 4
        line(draw, [(cx, cy), (cx + r * math.cos(a), cy + r * math.sin(a))], OUTLINE, 1.0)
    for k in range(min(2 + level // 2, 10)):
        lx = w * (0.04 + 0.09 * (k % 5))
        ly = base - h * (0.05 + 0.06 * (k // 5))
        ellipse(draw, lx, ly - h * 0.06, lx + w * 0.1, ly, (140, 90, 45, 255), width=1)
        ellipse(draw, lx + w * 0.07, ly - h * 0.055, lx + w * 0.1, ly - h * 0.005, (220, 180, 120, 255), width=1)
    if level >= 12:
        box(draw, right - w * 0.1, top - h * 0.2, right - w * 0.04, top, (120, 108, 90, 255))
    if level >= 16:
        flag(draw, (left + right) / 2, top - h * 0.22, h * 0.1, GOLD)


def draw_level_tower(draw, w, h, level, roof):
    base = h - 3
    top = h * (0.34 - 0.18 * level / 19.0)
    wall = (170, 120, 70, 255) if level < 5 else STONE if level < 15 else (220, 214, 200, 255)
    half = w * (0.17 + 0.05 * level / 19.0)
    box(draw, w * 0.5 - half, top, w * 0.5 + half, base, wall)
    if level < 5:
        for k in range(4):
            y = top + (base - top) * (k + 1) / 5.0
            line(draw, [(w * 0.5 - half, y), (w * 0.5 + half, y)], (120, 84, 50, 255), 1.0)
    box(draw, w * 0.5 - half * 1.3, top - h * 0.04, w * 0.5 + half * 1.3, top + h * 0.04, wall)
    polygon(draw, [(w * 0.5 - half * 1.4, top - h * 0.03), (w * 0.5, top - h * 0.24), (w * 0.5 + half * 1.4, top - h * 0.03)], roof)
    box(draw, w * 0.45, top + h * 0.12, w * 0.55, top + h * 0.22, (60, 50, 70, 255))
    for k in range(min(level // 4, 3)):
        y = top + h * (0.3 + 0.12 * k)
        box(draw, w * 0.46, y, w * 0.54, y + h * 0.06, (250, 220, 120, 255))
    if level >= 6:
        flag(draw, w * 0.5, top - h * 0.24, h * 0.1, roof if level < 12 else GOLD)
    if level >= 12:
        line(draw, [(w * 0.5 - half * 1.3, top + h * 0.04), (w * 0.5 + half * 1.3, top + h * 0.04)], GOLD, 2.0)


LEVEL_KINDS = {"castle": draw_level_castle, "mine": draw_level_mine, "mill": draw_level_mill, "tower": draw_level_tower}


def draw_level_building(width, height, options, where):
    """A base building at one of its 20 levels (option level=0-19): each level stands a little
    bigger and adds detail (towers, windows, flags, gold trim), and every fourth level takes the
    next roof colour."""
    kind = options.get("kind", "castle")
    if kind not in LEVEL_KINDS:
        from bundlelib import fail
        fail("%s: no levelled building '%s' (known: %s)" % (where, kind, ", ".join(sorted(LEVEL_KINDS))))
    level = max(0, min(19, int(options.get("level", "0"))))
    image, draw = canvas(width, height)
    LEVEL_KINDS[kind](draw, float(width), float(height), level, TIER_ROOFS[level // 4])
    return finish(image, width, height)


def draw_stamp(width, height, options, where):
    """The hired mark: a red round stamp with a white tick, turned a little as a hand stamps it."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    red = (200, 40, 40, 230)
    ellipse(draw, w * 0.08, h * 0.08, w * 0.92, h * 0.92, (255, 255, 255, 0), outline=red, width=max(2, int(w * 0.06)))
    ellipse(draw, w * 0.2, h * 0.2, w * 0.8, h * 0.8, red, outline=None, width=0)
    line(draw, [(w * 0.32, h * 0.52), (w * 0.45, h * 0.66), (w * 0.7, h * 0.36)], (255, 255, 255, 255), max(2.0, w * 0.08))
    return finish(image.rotate(-15, resample=3), width, height)


def draw_ribbon(width, height, options, where):
    """The toast's dark ribbon with folded ends."""
    fill = color_option(options, "color", (30, 24, 20, 220), where)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    polygon(draw, [(0, h * 0.15), (w * 0.08, h * 0.5), (0, h * 0.85), (w * 0.12, h * 0.85), (w * 0.12, h * 0.15)],
            (20, 16, 12, 220), outline=None, width=0)
    polygon(draw, [(w, h * 0.15), (w * 0.92, h * 0.5), (w, h * 0.85), (w * 0.88, h * 0.85), (w * 0.88, h * 0.15)],
            (20, 16, 12, 220), outline=None, width=0)
    box(draw, w * 0.1, h * 0.05, w * 0.9, h * 0.95, fill, outline=(200, 170, 90, 255), width=1, radius=h * 0.2)
    return finish(image, width, height)


def draw_sign(width, height, options, where):
    """A wooden signpost with a hammer on its board: what is still being built."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    box(draw, w * 0.45, h * 0.45, w * 0.55, h * 0.95, WOOD, width=2)
    box(draw, w * 0.1, h * 0.12, w * 0.9, h * 0.55, (196, 150, 90, 255), width=2, radius=w * 0.04)
    line(draw, [(w * 0.3, h * 0.45), (w * 0.62, h * 0.22)], (110, 80, 50, 255), max(2.0, w * 0.05))
    box(draw, w * 0.56, h * 0.16, w * 0.74, h * 0.28, (120, 120, 130, 255), width=1)
    ellipse(draw, w * 0.16, h * 0.2, w * 0.24, h * 0.28, (150, 120, 80, 255), outline=None, width=0)
    return finish(image, width, height)


BASE_RECIPES = {"arrow": draw_arrow, "scaffold": draw_scaffold, "ribbon": draw_ribbon, "sign": draw_sign,
                "levelbuilding": draw_level_building, "stamp": draw_stamp}
