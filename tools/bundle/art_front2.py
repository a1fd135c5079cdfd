"""Drawing recipes of the colosseum, the post box and the shared maps: a cut gem, the colosseum's
arena, a golden ticket, a hero card, and the event items of the twelve months that the campaign
chests and the monthly event hand out."""

import math

from art import OUTLINE, SUPER, box, canvas, color_option, darker, ellipse, finish, line, polygon
from bundlelib import fail

STONE = (214, 190, 150, 255)
GOLD = (236, 190, 60, 255)


def draw_gem(width, height, options, where):
    """A cut gem seen from above the table: crown facets over a pointed pavilion, with a glint."""
    color = color_option(options, "color", (60, 196, 230, 255), where)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    girdle = h * 0.38
    crown = [(w * 0.28, h * 0.12), (w * 0.72, h * 0.12), (w * 0.94, girdle), (w * 0.06, girdle)]
    pavilion = [(w * 0.06, girdle), (w * 0.94, girdle), (w * 0.5, h * 0.94)]
    polygon(draw, pavilion, darker(color, 0.75), width=2)
    polygon(draw, crown, color, width=2)
    polygon(draw, [(w * 0.28, h * 0.12), (w * 0.5, girdle), (w * 0.72, h * 0.12)], darker(color, 0.9), width=1)
    for x in (0.28, 0.5, 0.72):
        line(draw, [(w * x, girdle), (w * 0.5, h * 0.94)], darker(color, 0.55), max(1.0, w * 0.015))
    polygon(draw, [(w * 0.2, girdle), (w * 0.5, h * 0.94), (w * 0.06, girdle)], darker(color, 0.6), outline=None)
    polygon(draw, [(w * 0.34, h * 0.16), (w * 0.46, h * 0.16), (w * 0.36, h * 0.32)], (255, 255, 255, 220),
            outline=None)
    return finish(image, width, height)


def draw_colosseum(width, height, options, where):
    """The arena: an oval stone wall of three tiers of arches, banners on top, sand in front."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    box(draw, 0, h * 0.8, w, h, (226, 200, 140, 255), outline=None)
    box(draw, w * 0.06, h * 0.2, w * 0.94, h * 0.84, STONE, width=2, radius=h * 0.06)
    tiers = 3
    for tier in range(tiers):
        top = h * (0.24 + tier * 0.2)
        bottom = top + h * 0.16
        line(draw, [(w * 0.06, bottom + h * 0.02), (w * 0.94, bottom + h * 0.02)], darker(STONE, 0.7), h * 0.015)
        arches = 9 + tier
        step = w * 0.84 / arches
        for k in range(arches):
            x0 = w * 0.08 + k * step + step * 0.18
            x1 = x0 + step * 0.64
            box(draw, x0, top + (x1 - x0) * 0.5, x1, bottom, (70, 50, 40, 255), outline=None)
            ellipse(draw, x0, top, x1, top + (x1 - x0), (70, 50, 40, 255), outline=None)
    for x in (0.2, 0.5, 0.8):
        line(draw, [(w * x, h * 0.2), (w * x, h * 0.02)], OUTLINE, max(1.0, w * 0.006))
        polygon(draw, [(w * x, h * 0.03), (w * (x + 0.07), h * 0.07), (w * x, h * 0.11)], (200, 40, 40, 255),
                width=1)
    box(draw, w * 0.44, h * 0.66, w * 0.56, h * 0.84, (40, 28, 22, 255), outline=None, radius=w * 0.05)
    return finish(image, width, height)


def draw_ticket(width, height, options, where):
    """A golden admission ticket: notched ends, a perforated stub and a star."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    box(draw, w * 0.04, h * 0.1, w * 0.96, h * 0.9, GOLD, width=2, radius=h * 0.08)
    for x in (0.04, 0.96):
        ellipse(draw, w * x - h * 0.14, h * 0.36, w * x + h * 0.14, h * 0.64, (0, 0, 0, 0), outline=None)
    for k in range(7):
        y = h * (0.18 + k * 0.11)
        ellipse(draw, w * 0.29, y, w * 0.31, y + h * 0.05, darker(GOLD, 0.6), outline=None)
    box(draw, w * 0.38, h * 0.22, w * 0.9, h * 0.78, (250, 222, 120, 255), outline=darker(GOLD, 0.6), width=1)
    cx, cy, r = w * 0.64, h * 0.5, h * 0.22
    star = []
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        rr = r if i % 2 == 0 else r * 0.45
        star.append((cx + math.cos(a) * rr, cy + math.sin(a) * rr))
    polygon(draw, star, (200, 60, 40, 255), width=1)
    ellipse(draw, w * 0.12, h * 0.4, w * 0.2, h * 0.6, darker(GOLD, 0.7), outline=None)
    return finish(image, width, height)


def draw_card(width, height, options, where):
    """A hero card: a white frame (tinted by rarity) round a sky and a grass floor to stand on."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    box(draw, 1, 1, w - 1, h - 1, (255, 255, 255, 255), width=2, radius=w * 0.08)
    box(draw, w * 0.08, h * 0.06, w * 0.92, h * 0.8, (200, 226, 246, 255), outline=(150, 150, 150, 255), width=1)
    box(draw, w * 0.08, h * 0.56, w * 0.92, h * 0.8, (120, 180, 90, 255), outline=None)
    ellipse(draw, w * 0.3, h * 0.62, w * 0.7, h * 0.72, (80, 130, 60, 255), outline=None)
    box(draw, w * 0.14, h * 0.84, w * 0.86, h * 0.95, (235, 235, 235, 255), outline=(150, 150, 150, 255), width=1,
        radius=h * 0.03)
    return finish(image, width, height)


def _arc(draw, x0, y0, x1, y1, start, end, fill, width):
    s = SUPER
    draw.arc([x0 * s, y0 * s, x1 * s, y1 * s], start, end, fill=fill, width=int(width * s))


def _flame(draw, w, h):
    """January's salamander: a glowing coal that still burns, wider than high."""
    ellipse(draw, w * 0.1, h * 0.52, w * 0.9, h * 0.94, (70, 40, 34, 255), width=2)
    for k, x in enumerate((0.22, 0.4, 0.58, 0.74)):
        ellipse(draw, w * (x - 0.05), h * (0.66 + (k % 2) * 0.08), w * (x + 0.05), h * (0.76 + (k % 2) * 0.08),
                (255, 120, 40, 255), outline=None)
    for cx, top, half, color in ((0.34, 0.1, 0.16, (240, 90, 30, 255)), (0.62, 0.02, 0.2, (250, 120, 30, 255)),
                                 (0.5, 0.3, 0.12, (255, 200, 60, 255)), (0.7, 0.3, 0.09, (255, 220, 90, 255))):
        polygon(draw, [(w * cx, h * top), (w * (cx + half), h * 0.52), (w * cx, h * 0.64),
                       (w * (cx - half), h * 0.52)], color, width=1 if color[1] < 150 else 0,
                outline=OUTLINE if color[1] < 150 else None)


def _drop(draw, w, h):
    """February's undine: a drop of water with a shine."""
    polygon(draw, [(w * 0.5, h * 0.04), (w * 0.76, h * 0.5), (w * 0.24, h * 0.5)], (70, 150, 230, 255), outline=None)
    ellipse(draw, w * 0.2, h * 0.34, w * 0.8, h * 0.94, (70, 150, 230, 255), width=2)
    polygon(draw, [(w * 0.5, h * 0.04), (w * 0.76, h * 0.5), (w * 0.72, h * 0.52), (w * 0.28, h * 0.52),
                   (w * 0.24, h * 0.5)], (70, 150, 230, 255), outline=None)
    line(draw, [(w * 0.5, h * 0.04), (w * 0.23, h * 0.5)], OUTLINE, 2)
    line(draw, [(w * 0.5, h * 0.04), (w * 0.77, h * 0.5)], OUTLINE, 2)
    ellipse(draw, w * 0.32, h * 0.5, w * 0.44, h * 0.72, (220, 240, 255, 255), outline=None)
    ellipse(draw, w * 0.58, h * 0.74, w * 0.66, h * 0.82, (160, 210, 250, 255), outline=None)


def _paw(draw, w, h):
    """March's lady werewolf: a wolf's paw print, a broad pad and four toes."""
    fur = (120, 96, 80, 255)
    ellipse(draw, w * 0.22, h * 0.46, w * 0.78, h * 0.94, fur, width=2)
    for x0, y0 in ((0.06, 0.32), (0.26, 0.08), (0.54, 0.08), (0.74, 0.32)):
        ellipse(draw, w * x0, h * y0, w * (x0 + 0.2), h * (y0 + 0.26), fur, width=2)
    ellipse(draw, w * 0.36, h * 0.56, w * 0.52, h * 0.68, darker(fur, 1.4), outline=None)


def _heart(draw, w, h):
    """April's lady bear: a red heart with a shine."""
    for grow, color in ((0.025, OUTLINE), (0.0, (224, 60, 96, 255))):
        g = grow
        ellipse(draw, w * (0.06 - g), h * (0.1 - g), w * (0.54 + g), h * (0.56 + g), color, outline=None)
        ellipse(draw, w * (0.46 - g), h * (0.1 - g), w * (0.94 + g), h * (0.56 + g), color, outline=None)
        polygon(draw, [(w * (0.08 - g), h * 0.42), (w * (0.92 + g), h * 0.42), (w * 0.5, h * (0.92 + g * 1.6))],
                color, outline=None)
    ellipse(draw, w * 0.18, h * 0.2, w * 0.32, h * 0.36, (255, 200, 210, 255), outline=None)


def _crown(draw, w, h):
    """May's lady lion: the golden crown of the beasts' queen, set with gems."""
    gold = (240, 196, 60, 255)
    polygon(draw, [(w * 0.08, h * 0.78), (w * 0.08, h * 0.22), (w * 0.3, h * 0.5), (w * 0.5, h * 0.1),
                   (w * 0.7, h * 0.5), (w * 0.92, h * 0.22), (w * 0.92, h * 0.78)], gold, width=2)
    box(draw, w * 0.06, h * 0.74, w * 0.94, h * 0.92, darker(gold, 0.85), width=2, radius=h * 0.03)
    for x, color in ((0.26, (220, 50, 60, 255)), (0.5, (60, 170, 230, 255)), (0.74, (70, 190, 90, 255))):
        ellipse(draw, w * (x - 0.06), h * 0.77, w * (x + 0.06), h * 0.89, color, width=1)
    for x, y in ((0.08, 0.22), (0.5, 0.1), (0.92, 0.22)):
        ellipse(draw, w * (x - 0.05), h * (y - 0.06), w * (x + 0.05), h * (y + 0.04), (255, 240, 160, 255), width=1)


def _arrow(draw, w, h):
    """June's savage archer: a feathered arrow flying up to the right."""
    line(draw, [(w * 0.14, h * 0.86), (w * 0.8, h * 0.2)], OUTLINE, max(2.0, w * 0.07))
    line(draw, [(w * 0.15, h * 0.85), (w * 0.79, h * 0.21)], (170, 120, 70, 255), max(1.0, w * 0.04))
    polygon(draw, [(w * 0.94, h * 0.06), (w * 0.86, h * 0.34), (w * 0.66, h * 0.14)], (180, 190, 200, 255), width=2)
    for d in (0.0, 0.1):
        polygon(draw, [(w * (0.2 + d), h * (0.8 - d)), (w * (0.06 + d), h * (0.74 - d)),
                       (w * (0.12 + d), h * (0.68 - d)), (w * (0.26 + d), h * (0.74 - d))],
                (220, 60, 50, 255), width=1)
        polygon(draw, [(w * (0.2 + d), h * (0.8 - d)), (w * (0.26 + d), h * (0.94 - d)),
                       (w * (0.32 + d), h * (0.88 - d)), (w * (0.26 + d), h * (0.74 - d))],
                (220, 60, 50, 255), width=1)


def _meat(draw, w, h):
    """July's memeat: a roasted drumstick on its bone."""
    bone = (244, 236, 214, 255)
    line(draw, [(w * 0.5, h * 0.56), (w * 0.8, h * 0.84)], OUTLINE, w * 0.14)
    line(draw, [(w * 0.5, h * 0.56), (w * 0.8, h * 0.84)], bone, w * 0.09)
    for x0, y0 in ((0.72, 0.8), (0.8, 0.7)):
        ellipse(draw, w * x0, h * y0, w * (x0 + 0.16), h * (y0 + 0.18), bone, width=2)
    ellipse(draw, w * 0.06, h * 0.06, w * 0.66, h * 0.7, (170, 80, 40, 255), width=2)
    ellipse(draw, w * 0.14, h * 0.12, w * 0.36, h * 0.3, (220, 130, 80, 255), outline=None)
    for x in (0.3, 0.46):
        line(draw, [(w * x, h * 0.4), (w * (x + 0.08), h * 0.5)], (120, 50, 24, 255), w * 0.03)


def _melon(draw, w, h):
    """August's watermelon: a slice with its rind and seeds."""
    s = SUPER
    box_ = [w * 0.04 * s, -h * 0.9 * s, w * 0.96 * s, h * 0.94 * s]
    draw.pieslice(box_, 0, 180, fill=(60, 150, 60, 255), outline=OUTLINE, width=2 * s)
    inner = [w * 0.1 * s, -h * 0.8 * s, w * 0.9 * s, h * 0.84 * s]
    draw.pieslice(inner, 0, 180, fill=(240, 240, 200, 255))
    red = [w * 0.14 * s, -h * 0.74 * s, w * 0.86 * s, h * 0.78 * s]
    draw.pieslice(red, 0, 180, fill=(230, 60, 70, 255))
    for x, y in ((0.3, 0.2), (0.5, 0.26), (0.7, 0.2), (0.4, 0.48), (0.6, 0.48)):
        ellipse(draw, w * (x - 0.025), h * (y - 0.05), w * (x + 0.025), h * (y + 0.05), (40, 30, 30, 255),
                outline=None)


def _horn(draw, w, h):
    """September's minotaur: a bull's curved horn, pale tip, dark base ring."""
    horn = (236, 222, 190, 255)
    polygon(draw, [(w * 0.2, h * 0.94), (w * 0.56, h * 0.94), (w * 0.6, h * 0.66), (w * 0.7, h * 0.4),
                   (w * 0.84, h * 0.04), (w * 0.5, h * 0.34), (w * 0.32, h * 0.6)], horn, width=2)
    polygon(draw, [(w * 0.7, h * 0.4), (w * 0.84, h * 0.04), (w * 0.6, h * 0.26)], (250, 248, 236, 255),
            outline=None)
    box(draw, w * 0.16, h * 0.82, w * 0.6, h * 0.96, (110, 80, 60, 255), width=2, radius=h * 0.03)
    for y in (0.62, 0.72):
        line(draw, [(w * 0.3, h * y), (w * 0.6, h * (y + 0.02))], darker(horn, 0.8), w * 0.02)


def _snake(draw, w, h):
    """October's lamia: a green snake coiled under its raised head."""
    green = (80, 170, 70, 255)
    ellipse(draw, w * 0.08, h * 0.46, w * 0.92, h * 0.96, green, width=2)
    _arc(draw, w * 0.22, h * 0.54, w * 0.78, h * 0.88, 0, 360, darker(green, 0.7), w * 0.03)
    ellipse(draw, w * 0.36, h * 0.62, w * 0.64, h * 0.8, darker(green, 0.85), width=1)
    for k in range(5):
        x = 0.2 + k * 0.15
        ellipse(draw, w * (x - 0.02), h * 0.86, w * (x + 0.02), h * 0.9, (240, 220, 120, 255), outline=None)
    line(draw, [(w * 0.5, h * 0.7), (w * 0.56, h * 0.3)], OUTLINE, w * 0.17)
    line(draw, [(w * 0.5, h * 0.7), (w * 0.56, h * 0.3)], green, w * 0.12)
    ellipse(draw, w * 0.4, h * 0.06, w * 0.74, h * 0.34, green, width=2)
    ellipse(draw, w * 0.56, h * 0.14, w * 0.64, h * 0.22, (250, 230, 60, 255), width=1)
    line(draw, [(w * 0.74, h * 0.24), (w * 0.9, h * 0.26)], (220, 40, 50, 255), w * 0.03)


def _acorn(draw, w, h):
    """November's ent: an acorn under its scaly cap and stalk."""
    ellipse(draw, w * 0.18, h * 0.3, w * 0.82, h * 0.96, (200, 140, 70, 255), width=2)
    ellipse(draw, w * 0.3, h * 0.46, w * 0.42, h * 0.66, (235, 190, 120, 255), outline=None)
    ellipse(draw, w * 0.08, h * 0.16, w * 0.92, h * 0.5, (120, 84, 50, 255), width=2)
    for k in range(5):
        x = 0.2 + k * 0.15
        line(draw, [(w * x, h * 0.24), (w * (x + 0.08), h * 0.42)], darker((120, 84, 50, 255), 0.7), w * 0.025)
    line(draw, [(w * 0.5, h * 0.18), (w * 0.6, h * 0.03)], (90, 60, 36, 255), w * 0.07)


def _stocking(draw, w, h):
    """December's santa: a red Christmas stocking with its white cuff, taller than wide."""
    red = (206, 40, 44, 255)
    polygon(draw, [(w * 0.26, h * 0.2), (w * 0.74, h * 0.2), (w * 0.74, h * 0.62), (w * 0.5, h * 0.92),
                   (w * 0.1, h * 0.92), (w * 0.06, h * 0.78), (w * 0.3, h * 0.6)], red, width=2)
    ellipse(draw, w * 0.04, h * 0.74, w * 0.36, h * 0.96, red, width=2)
    polygon(draw, [(w * 0.26, h * 0.2), (w * 0.74, h * 0.2), (w * 0.74, h * 0.62), (w * 0.3, h * 0.62)], red,
            outline=None)
    box(draw, w * 0.18, h * 0.04, w * 0.84, h * 0.22, (250, 250, 250, 255), width=2, radius=h * 0.05)
    for x, y in ((0.44, 0.42), (0.6, 0.52), (0.5, 0.7)):
        ellipse(draw, w * (x - 0.04), h * (y - 0.03), w * (x + 0.04), h * (y + 0.03), (250, 220, 80, 255),
                outline=None)


EVENT_ITEMS = {
    "flame": _flame, "drop": _drop, "paw": _paw, "heart": _heart, "crown": _crown, "arrow": _arrow,
    "meat": _meat, "melon": _melon, "horn": _horn, "snake": _snake, "acorn": _acorn, "stocking": _stocking,
}


def draw_event_item(width, height, options, where):
    """A month's event item, `item=` one of the pictures above, drawn to fill the image."""
    item = options.get("item", "")
    if item not in EVENT_ITEMS:
        fail("%s: unknown event item '%s' (known: %s)" % (where, item, ", ".join(sorted(EVENT_ITEMS))))
    image, draw = canvas(width, height)
    EVENT_ITEMS[item](draw, float(width), float(height))
    return finish(image, width, height)


FRONT2_RECIPES = {
    "gem": draw_gem,
    "colosseum": draw_colosseum,
    "ticket": draw_ticket,
    "card": draw_card,
    "eventitem": draw_event_item,
}
