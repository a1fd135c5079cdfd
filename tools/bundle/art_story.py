"""Drawing recipes of story play on the editor world: the items and materials of the bag, the
story's characters (Peter the shop keeper, the merchant, the alchemist, the ferryman, the
signpost and the reset statue), the popups' small pieces (rope, icon frame, selection frame,
cursor, B button, coin, gem, arrows) and the title transition's badge."""

import math

from art import box, canvas, darker, ellipse, finish, line, polygon
from bundlelib import fail

STEEL = (190, 196, 206, 255)
WOOD = (150, 96, 48, 255)
LEATHER = (140, 88, 50, 255)
SKIN = (240, 200, 160, 255)


def _sword(draw, w, h, blade=STEEL):
    polygon(draw, [(w * 0.47, h * 0.62), (w * 0.47, h * 0.14), (w * 0.5, h * 0.05), (w * 0.53, h * 0.14),
                   (w * 0.53, h * 0.62)], blade)
    box(draw, w * 0.3, h * 0.62, w * 0.7, h * 0.68, (200, 160, 40, 255))
    box(draw, w * 0.46, h * 0.68, w * 0.54, h * 0.88, LEATHER, outline=None)
    ellipse(draw, w * 0.44, h * 0.87, w * 0.56, h * 0.96, (200, 160, 40, 255))


def _axe(draw, w, h):
    line(draw, [(w * 0.5, h * 0.12), (w * 0.5, h * 0.94)], WOOD, w * 0.08)
    polygon(draw, [(w * 0.52, h * 0.16), (w * 0.9, h * 0.06), (w * 0.96, h * 0.28), (w * 0.9, h * 0.5),
                   (w * 0.52, h * 0.4)], STEEL)
    polygon(draw, [(w * 0.48, h * 0.2), (w * 0.24, h * 0.14), (w * 0.24, h * 0.42), (w * 0.48, h * 0.36)], STEEL)


def _spear(draw, w, h):
    line(draw, [(w * 0.18, h * 0.9), (w * 0.72, h * 0.28)], WOOD, w * 0.07)
    polygon(draw, [(w * 0.66, h * 0.3), (w * 0.92, h * 0.06), (w * 0.76, h * 0.38)], STEEL)
    line(draw, [(w * 0.62, h * 0.28), (w * 0.76, h * 0.42)], (200, 40, 40, 255), w * 0.05)


def _hammer(draw, w, h):
    line(draw, [(w * 0.5, h * 0.3), (w * 0.5, h * 0.95)], WOOD, w * 0.09)
    box(draw, w * 0.18, h * 0.08, w * 0.82, h * 0.36, (120, 124, 134, 255), radius=w * 0.04)
    box(draw, w * 0.44, h * 0.12, w * 0.56, h * 0.32, (200, 160, 40, 255), outline=None)


def _helmet(draw, w, h, color, metal):
    polygon(draw, [(w * 0.14, h * 0.72), (w * 0.18, h * 0.4), (w * 0.34, h * 0.2), (w * 0.66, h * 0.2),
                   (w * 0.82, h * 0.4), (w * 0.86, h * 0.72)], color)
    box(draw, w * 0.1, h * 0.68, w * 0.9, h * 0.8, darker(color, 0.8))
    if metal:
        box(draw, w * 0.46, h * 0.46, w * 0.54, h * 0.82, darker(color, 0.6), outline=None)
        ellipse(draw, w * 0.44, h * 0.1, w * 0.56, h * 0.24, (200, 40, 40, 255))


def _shield(draw, w, h, color, rim):
    polygon(draw, [(w * 0.14, h * 0.12), (w * 0.86, h * 0.12), (w * 0.84, h * 0.56), (w * 0.5, h * 0.94),
                   (w * 0.16, h * 0.56)], rim)
    polygon(draw, [(w * 0.22, h * 0.2), (w * 0.78, h * 0.2), (w * 0.76, h * 0.54), (w * 0.5, h * 0.84),
                   (w * 0.24, h * 0.54)], color, outline=None)
    ellipse(draw, w * 0.42, h * 0.36, w * 0.58, h * 0.52, rim)


def _boot(draw, w, h, color, wing):
    polygon(draw, [(w * 0.3, h * 0.1), (w * 0.58, h * 0.1), (w * 0.58, h * 0.64), (w * 0.9, h * 0.72),
                   (w * 0.9, h * 0.9), (w * 0.3, h * 0.9)], color)
    box(draw, w * 0.28, h * 0.84, w * 0.92, h * 0.92, darker(color, 0.6))
    if wing:
        for i in range(3):
            polygon(draw, [(w * 0.3, h * (0.24 + i * 0.1)), (w * (0.04 + i * 0.04), h * (0.14 + i * 0.12)),
                           (w * 0.3, h * (0.34 + i * 0.1))], (250, 250, 250, 255))


def _gem_shape(draw, w, h, color):
    polygon(draw, [(w * 0.2, h * 0.36), (w * 0.36, h * 0.16), (w * 0.64, h * 0.16), (w * 0.8, h * 0.36),
                   (w * 0.5, h * 0.88)], color)
    polygon(draw, [(w * 0.36, h * 0.16), (w * 0.5, h * 0.36), (w * 0.64, h * 0.16)], darker(color, 1.2), outline=None)
    line(draw, [(w * 0.2, h * 0.36), (w * 0.8, h * 0.36)], darker(color, 0.7), w * 0.03)


def _ore(draw, w, h, rock, vein):
    polygon(draw, [(w * 0.1, h * 0.8), (w * 0.2, h * 0.4), (w * 0.44, h * 0.2), (w * 0.76, h * 0.28),
                   (w * 0.92, h * 0.62), (w * 0.78, h * 0.88), (w * 0.3, h * 0.9)], rock)
    if vein:
        for x, y in ((0.36, 0.44), (0.6, 0.5), (0.46, 0.7), (0.7, 0.72)):
            ellipse(draw, w * (x - 0.07), h * (y - 0.06), w * (x + 0.07), h * (y + 0.06), vein, outline=None)


def draw_item(width, height, options, where):
    """One item of the story bag, drawn as the thing it is."""
    kind = options.get("kind", "")
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    if kind == "sword":
        _sword(draw, w, h)
    elif kind == "battleaxe":
        _axe(draw, w, h)
    elif kind == "spear":
        _spear(draw, w, h)
    elif kind == "hammer":
        _hammer(draw, w, h)
    elif kind == "cap":
        _helmet(draw, w, h, LEATHER, False)
    elif kind == "helmet":
        _helmet(draw, w, h, STEEL, True)
    elif kind == "woodshield":
        _shield(draw, w, h, (176, 120, 64, 255), (110, 70, 36, 255))
    elif kind == "ironshield":
        _shield(draw, w, h, (70, 90, 170, 255), STEEL)
    elif kind == "boots":
        _boot(draw, w, h, LEATHER, False)
    elif kind == "wingboots":
        _boot(draw, w, h, (60, 140, 200, 255), True)
    elif kind == "wood":
        for i, y in enumerate((0.62, 0.4)):
            box(draw, w * (0.1 + i * 0.08), h * y, w * (0.86 + i * 0.04), h * (y + 0.22), WOOD, radius=w * 0.08)
            ellipse(draw, w * (0.74 + i * 0.04), h * y, w * (0.94 + i * 0.04), h * (y + 0.22), (214, 170, 110, 255))
    elif kind == "stone":
        _ore(draw, w, h, (150, 150, 146, 255), None)
    elif kind == "iron":
        _ore(draw, w, h, (110, 100, 96, 255), (200, 200, 210, 255))
    elif kind == "copper":
        _ore(draw, w, h, (110, 100, 96, 255), (214, 120, 60, 255))
    elif kind == "gold":
        polygon(draw, [(w * 0.1, h * 0.78), (w * 0.26, h * 0.4), (w * 0.74, h * 0.4), (w * 0.9, h * 0.78)],
                (240, 196, 40, 255))
        polygon(draw, [(w * 0.3, h * 0.44), (w * 0.7, h * 0.44), (w * 0.64, h * 0.52), (w * 0.36, h * 0.52)],
                (255, 236, 140, 255), outline=None)
    elif kind == "crystal":
        for dx, top in ((-0.18, 0.3), (0.0, 0.1), (0.18, 0.34)):
            polygon(draw, [(w * (0.42 + dx), h * 0.88), (w * (0.42 + dx), h * (top + 0.12)), (w * (0.5 + dx), h * top),
                           (w * (0.58 + dx), h * (top + 0.12)), (w * (0.58 + dx), h * 0.88)], (170, 110, 230, 255))
    elif kind == "diamond":
        _gem_shape(draw, w, h, (150, 230, 250, 255))
    elif kind == "apple":
        ellipse(draw, w * 0.14, h * 0.26, w * 0.86, h * 0.92, (210, 40, 40, 255))
        line(draw, [(w * 0.5, h * 0.3), (w * 0.56, h * 0.08)], WOOD, w * 0.06)
        polygon(draw, [(w * 0.56, h * 0.14), (w * 0.82, h * 0.06), (w * 0.7, h * 0.22)], (60, 160, 60, 255))
        ellipse(draw, w * 0.28, h * 0.36, w * 0.4, h * 0.5, (250, 160, 160, 255), outline=None)
    elif kind == "potion":
        ellipse(draw, w * 0.16, h * 0.34, w * 0.84, h * 0.94, (200, 220, 240, 255))
        ellipse(draw, w * 0.22, h * 0.52, w * 0.78, h * 0.9, (220, 40, 90, 255), outline=None)
        box(draw, w * 0.4, h * 0.12, w * 0.6, h * 0.38, (200, 220, 240, 255))
        box(draw, w * 0.36, h * 0.04, w * 0.64, h * 0.14, WOOD)
    elif kind == "herb":
        line(draw, [(w * 0.5, h * 0.94), (w * 0.5, h * 0.3)], (60, 120, 40, 255), w * 0.05)
        for side, y in ((-1, 0.36), (1, 0.5), (-1, 0.64), (1, 0.22)):
            polygon(draw, [(w * 0.5, h * y), (w * (0.5 + side * 0.38), h * (y - 0.12)),
                           (w * (0.5 + side * 0.3), h * (y + 0.06))], (80, 170, 70, 255))
    else:
        fail("%s: unknown item kind '%s'" % (where, kind))
    return finish(image, width, height)


def _person(draw, w, h, bob, coat, hat, extra):
    """A small standing person: legs, coat, arms, head and a hat, bobbing by `bob` of the height."""
    y = h * bob
    box(draw, w * 0.34, h * 0.76 + y, w * 0.46, h * 0.98, (60, 50, 50, 255))
    box(draw, w * 0.54, h * 0.76 + y, w * 0.66, h * 0.98, (60, 50, 50, 255))
    box(draw, w * 0.24, h * 0.42 + y, w * 0.76, h * 0.8 + y, coat, radius=w * 0.08)
    ellipse(draw, w * 0.3, h * 0.14 + y, w * 0.7, h * 0.46 + y, SKIN)
    ellipse(draw, w * 0.39, h * 0.27 + y, w * 0.45, h * 0.32 + y, (40, 30, 30, 255), outline=None)
    ellipse(draw, w * 0.55, h * 0.27 + y, w * 0.61, h * 0.32 + y, (40, 30, 30, 255), outline=None)
    hat(draw, w, h, y)
    extra(draw, w, h, y)


def draw_keeper(width, height, options, where):
    """A story character: "peter" the shop keeper (apron, cap, a coin bag), "merchant" (turban and
    a crate), "alchemist" (pointed hat and a flask), "ferryman" (a boat and an oar)."""
    kind = options.get("kind", "peter")
    bob = float(options.get("bob", "0"))
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    if kind == "peter":
        def hat(d, w, h, y):
            box(d, w * 0.28, h * 0.1 + y, w * 0.72, h * 0.2 + y, (40, 110, 60, 255), radius=w * 0.04)
            box(d, w * 0.22, h * 0.18 + y, w * 0.78, h * 0.22 + y, (30, 90, 50, 255), outline=None)

        def extra(d, w, h, y):
            box(d, w * 0.34, h * 0.5 + y, w * 0.66, h * 0.8 + y, (245, 245, 240, 255))
            ellipse(d, w * 0.66, h * 0.56 + y, w * 0.94, h * 0.8 + y, (200, 160, 60, 255))
            line(d, [(w * 0.74, h * 0.58 + y), (w * 0.86, h * 0.58 + y)], (120, 80, 20, 255), w * 0.04)
        _person(draw, w, h, bob, (60, 90, 170, 255), hat, extra)
    elif kind == "merchant":
        def hat(d, w, h, y):
            ellipse(d, w * 0.26, h * 0.06 + y, w * 0.74, h * 0.26 + y, (240, 230, 200, 255))
            ellipse(d, w * 0.46, h * 0.12 + y, w * 0.54, h * 0.18 + y, (200, 40, 60, 255), outline=None)

        def extra(d, w, h, y):
            box(d, w * 0.02, h * 0.62, w * 0.3, h * 0.9, WOOD)
            line(d, [(w * 0.02, h * 0.76), (w * 0.3, h * 0.76)], darker(WOOD), w * 0.03)
        _person(draw, w, h, bob, (170, 60, 40, 255), hat, extra)
    elif kind == "alchemist":
        def hat(d, w, h, y):
            polygon(d, [(w * 0.24, h * 0.22 + y), (w * 0.5, h * -0.04 + y + h * 0.06), (w * 0.76, h * 0.22 + y)],
                    (90, 50, 150, 255))
            ellipse(d, w * 0.46, h * 0.1 + y, w * 0.54, h * 0.16 + y, (250, 220, 80, 255), outline=None)

        def extra(d, w, h, y):
            ellipse(d, w * 0.7, h * 0.56 + y, w * 0.96, h * 0.82 + y, (80, 220, 120, 255))
            box(d, w * 0.79, h * 0.48 + y, w * 0.87, h * 0.58 + y, (200, 220, 240, 255))
        _person(draw, w, h, bob, (70, 40, 120, 255), hat, extra)
    elif kind == "ferryman":
        polygon(draw, [(w * 0.02, h * 0.72), (w * 0.98, h * 0.72), (w * 0.84, h * 0.96), (w * 0.16, h * 0.96)], WOOD)
        line(draw, [(w * 0.06, h * 0.8), (w * 0.94, h * 0.8)], darker(WOOD), w * 0.03)
        y = h * bob
        box(draw, w * 0.36, h * 0.4 + y, w * 0.64, h * 0.74, (60, 120, 110, 255), radius=w * 0.05)
        ellipse(draw, w * 0.38, h * 0.18 + y, w * 0.62, h * 0.42 + y, SKIN)
        polygon(draw, [(w * 0.28, h * 0.24 + y), (w * 0.5, h * 0.08 + y), (w * 0.72, h * 0.24 + y)], (220, 200, 120, 255))
        line(draw, [(w * 0.84, h * 0.12), (w * 0.6, h * 0.98)], (120, 80, 40, 255), w * 0.04)
    else:
        fail("%s: unknown character '%s'" % (where, kind))
    return finish(image, width, height)


def draw_signpost(width, height, options, where):
    """A wooden signpost with two boards pointing either way."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    box(draw, w * 0.44, h * 0.16, w * 0.56, h * 0.98, WOOD)
    polygon(draw, [(w * 0.1, h * 0.18), (w * 0.8, h * 0.18), (w * 0.94, h * 0.28), (w * 0.8, h * 0.38), (w * 0.1, h * 0.38)],
            (200, 150, 90, 255))
    polygon(draw, [(w * 0.9, h * 0.46), (w * 0.2, h * 0.46), (w * 0.06, h * 0.56), (w * 0.2, h * 0.66), (w * 0.9, h * 0.66)],
            (200, 150, 90, 255))
    for y in (0.28, 0.56):
        line(draw, [(w * 0.24, h * y), (w * 0.74, h * y)], (90, 60, 30, 255), w * 0.03)
    return finish(image, width, height)


def draw_statue(width, height, options, where):
    """The old statue that starts the story over: a stone hero on a plinth, a clock in its hands."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    stone = (170, 170, 176, 255)
    box(draw, w * 0.14, h * 0.8, w * 0.86, h * 0.98, darker(stone, 0.8))
    box(draw, w * 0.32, h * 0.4, w * 0.68, h * 0.8, stone, radius=w * 0.06)
    ellipse(draw, w * 0.36, h * 0.1, w * 0.64, h * 0.4, stone)
    ellipse(draw, w * 0.38, h * 0.46, w * 0.62, h * 0.66, (240, 240, 220, 255))
    line(draw, [(w * 0.5, h * 0.56), (w * 0.5, h * 0.49)], (40, 40, 40, 255), w * 0.03)
    line(draw, [(w * 0.5, h * 0.56), (w * 0.57, h * 0.56)], (40, 40, 40, 255), w * 0.03)
    return finish(image, width, height)


def draw_story_piece(width, height, options, where):
    """The popups' small pieces, by kind: rope, iconframe, iconborder, select, cursor, abutton,
    bbutton, coin, gem, arrowleft, arrowright, marker, pointer, cross, herotier, and the hero's
    experience gauge: exptrough, expfill, expstar."""
    kind = options.get("kind", "")
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    if kind == "rope":
        ellipse(draw, 0, 0, w, h, (190, 150, 90, 255), outline=(110, 80, 40, 255))
        line(draw, [(w * 0.2, h * 0.8), (w * 0.8, h * 0.2)], (120, 86, 44, 255), 1)
    elif kind == "iconframe":
        box(draw, w * 0.04, h * 0.04, w * 0.96, h * 0.96, (236, 222, 190, 255), outline=None, radius=w * 0.1)
    elif kind == "iconborder":
        box(draw, w * 0.04, h * 0.04, w * 0.96, h * 0.96, None, outline=(120, 80, 40, 255), width=3, radius=w * 0.1)
    elif kind == "select":
        c = (250, 200, 40, 255)
        for x0, x1 in ((0.0, 0.12), (0.88, 1.0)):
            box(draw, w * x0, 0, w * x1, h * 0.25, c, outline=None)
            box(draw, w * x0, h * 0.75, w * x1, h, c, outline=None)
        box(draw, 0, 0, w * 0.02, h, c, outline=None)
        box(draw, w * 0.98, 0, w, h, c, outline=None)
    elif kind == "cursor":
        polygon(draw, [(w * 0.05, h * 0.35), (w * 0.6, h * 0.35), (w * 0.6, h * 0.1), (w * 0.98, h * 0.5),
                       (w * 0.6, h * 0.9), (w * 0.6, h * 0.65), (w * 0.05, h * 0.65)], (250, 200, 40, 255))
    elif kind == "bbutton":
        ellipse(draw, w * 0.04, h * 0.04, w * 0.96, h * 0.96, (200, 50, 40, 255), outline=(90, 20, 20, 255), width=2)
        line(draw, [(w * 0.38, h * 0.24), (w * 0.38, h * 0.76)], (255, 255, 255, 255), w * 0.09)
        for top, bottom, bulge in ((0.24, 0.5, 0.62), (0.5, 0.76, 0.66)):
            line(draw, [(w * 0.38, h * top), (w * bulge, h * top), (w * (bulge + 0.06), h * (top + bottom) / 2),
                        (w * bulge, h * bottom), (w * 0.38, h * bottom)], (255, 255, 255, 255), w * 0.08)
    elif kind == "abutton":
        ellipse(draw, w * 0.04, h * 0.04, w * 0.96, h * 0.96, (60, 160, 60, 255), outline=(20, 70, 20, 255), width=2)
        line(draw, [(w * 0.3, h * 0.76), (w * 0.5, h * 0.22), (w * 0.7, h * 0.76)], (255, 255, 255, 255), w * 0.09)
        line(draw, [(w * 0.38, h * 0.56), (w * 0.62, h * 0.56)], (255, 255, 255, 255), w * 0.08)
    elif kind == "coin":
        ellipse(draw, w * 0.06, h * 0.06, w * 0.94, h * 0.94, (240, 190, 40, 255), outline=(150, 100, 0, 255))
        ellipse(draw, w * 0.3, h * 0.3, w * 0.7, h * 0.7, (255, 226, 120, 255), outline=None)
    elif kind == "gem":
        _gem_shape(draw, w, h, (70, 150, 240, 255))
    elif kind in ("arrowleft", "arrowright"):
        pts = [(w * 0.1, h * 0.5), (w * 0.9, h * 0.08), (w * 0.9, h * 0.92)]
        if kind == "arrowright":
            pts = [(w - x, y) for x, y in pts]
        polygon(draw, pts, (90, 60, 30, 255), outline=None)
    elif kind == "marker":
        polygon(draw, [(w * 0.1, h * 0.1), (w * 0.9, h * 0.1), (w * 0.5, h * 0.9)], (250, 220, 60, 255),
                outline=(120, 80, 0, 255))
    elif kind == "pointer":
        polygon(draw, [(0, 0), (w, 0), (w * 0.5, h)], (255, 255, 255, 255), outline=(74, 58, 42, 255))
    elif kind == "cross":
        line(draw, [(w * 0.15, h * 0.15), (w * 0.85, h * 0.85)], (200, 40, 40, 255), w * 0.18)
        line(draw, [(w * 0.85, h * 0.15), (w * 0.15, h * 0.85)], (200, 40, 40, 255), w * 0.18)
    elif kind == "herotier":
        _person(draw, w, h, 0.0, (200, 60, 50, 255),
                lambda d, w, h, y: box(d, w * 0.3, h * 0.12, w * 0.7, h * 0.22, STEEL),
                lambda d, w, h, y: _sword(d, w * 0.5, h * 0.9))
        cx, cy, r = w * 0.8, h * 0.16, w * 0.16
        pts = []
        for k in range(10):
            a = -math.pi / 2 + k * math.pi / 5
            rr = r if k % 2 == 0 else r * 0.45
            pts.append((cx + math.cos(a) * rr, cy + math.sin(a) * rr))
        polygon(draw, pts, (250, 210, 40, 255))
    elif kind == "exptrough":
        box(draw, 0, 0, w - 1, h - 1, (52, 40, 30, 255), outline=(20, 14, 10, 255), width=2, radius=h * 0.45)
        box(draw, w * 0.02, h * 0.55, w * 0.98, h * 0.8, (70, 56, 42, 255), outline=None, radius=h * 0.2)
    elif kind == "expfill":
        # Bright at the top, deeper below, with a shine line: the glass of a filling gauge.
        for y in range(height):
            t = y / max(1.0, h - 1)
            c = (int(90 + 60 * (1 - t)), int(200 + 40 * (1 - t)), int(60 + 40 * (1 - t)), 255)
            line(draw, [(0, y), (w - 1, y)], c, 1)
        line(draw, [(w * 0.03, h * 0.25), (w * 0.97, h * 0.25)], (230, 255, 220, 255), 1)
    elif kind == "expstar":
        cx, cy, r = w / 2, h / 2, w * 0.48
        pts = []
        for k in range(10):
            a = -math.pi / 2 + k * math.pi / 5
            rr = r if k % 2 == 0 else r * 0.55
            pts.append((cx + math.cos(a) * rr, cy + math.sin(a) * rr))
        polygon(draw, pts, (250, 200, 40, 255), outline=(130, 80, 0, 255))
    else:
        fail("%s: unknown piece '%s'" % (where, kind))
    return finish(image, width, height)


def draw_title_badge(width, height, options, where):
    """The game's badge for the title transition: a shield with two crossed swords and a banner."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    for a in (-1, 1):
        line(draw, [(w * (0.5 - a * 0.36), h * 0.86), (w * (0.5 + a * 0.36), h * 0.1)], STEEL, w * 0.05)
        box(draw, w * (0.5 - a * 0.36) - w * 0.05, h * 0.8, w * (0.5 - a * 0.36) + w * 0.05, h * 0.9,
            (200, 160, 40, 255))
    _shield(draw, w, h, (180, 40, 40, 255), (230, 190, 60, 255))
    polygon(draw, [(w * 0.02, h * 0.62), (w * 0.98, h * 0.62), (w * 0.92, h * 0.74), (w * 0.98, h * 0.86),
                   (w * 0.02, h * 0.86), (w * 0.08, h * 0.74)], (236, 222, 190, 255))
    for i in range(8):
        x = w * (0.16 + i * 0.095)
        line(draw, [(x, h * 0.68), (x, h * 0.8)], (70, 40, 20, 255), w * 0.025)
    return finish(image, width, height)


STORY_RECIPES = {
    "item": draw_item,
    "keeper": draw_keeper,
    "signpost": draw_signpost,
    "statue": draw_statue,
    "storypiece": draw_story_piece,
    "titlebadge": draw_title_badge,
}
