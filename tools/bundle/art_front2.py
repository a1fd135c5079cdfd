"""Drawing recipes of the colosseum, the post box and the shared maps: a cut gem, the colosseum's
arena, a golden ticket and a hero card."""

import math

from art import OUTLINE, box, canvas, color_option, darker, ellipse, finish, line, polygon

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


FRONT2_RECIPES = {
    "gem": draw_gem,
    "colosseum": draw_colosseum,
    "ticket": draw_ticket,
    "card": draw_card,
}
