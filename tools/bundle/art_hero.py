"""Drawing recipes of the hero page's art: keys, gems, arena tickets, the tutorial's arrow, the
skill badge, the hero card, the ground shadow and the hall behind the page."""

import math

from PIL import ImageDraw, ImageFont

from art import OUTLINE, SUPER, box, canvas, color_option, darker, ellipse, finish, line, polygon, radial
from bundlelib import fail

GOLD = (236, 190, 60, 255)
WOOD = (156, 104, 58, 255)
NUMBER_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def lighter(color, f=0.4):
    return tuple(int(c + (255 - c) * f) for c in color[:3]) + (255,)


def draw_key(width, height, options, where):
    """An upright key: a ring bow on top, a shaft and two bits, in wood or `metal=gold`."""
    metal = GOLD if options.get("metal", "wood") == "gold" else WOOD
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    ellipse(draw, w * 0.1, h * 0.02, w * 0.9, h * 0.34, metal, width=2)
    ellipse(draw, w * 0.32, h * 0.1, w * 0.68, h * 0.26, (0, 0, 0, 0), width=2)
    box(draw, w * 0.38, h * 0.32, w * 0.62, h * 0.96, metal, width=2)
    box(draw, w * 0.62, h * 0.72, w * 0.92, h * 0.8, metal, width=2)
    box(draw, w * 0.62, h * 0.86, w * 0.84, h * 0.94, metal, width=2)
    line(draw, [(w * 0.45, h * 0.36), (w * 0.45, h * 0.9)], lighter(metal), w * 0.05)
    return finish(image, width, height)


def draw_ticket(width, height, options, where):
    """An admission ticket with notched ends, a dashed tear line, crossed swords and its `number`."""
    color = color_option(options, "color", (220, 80, 60, 255), where)
    number = options.get("number", "")
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    box(draw, 2, h * 0.12, w - 2, h * 0.88, color, width=2, radius=h * 0.08)
    for x in (0, w):
        ellipse(draw, x - h * 0.12, h * 0.38, x + h * 0.12, h * 0.62, (0, 0, 0, 0), outline=None, width=0)
    for i in range(6):
        y = h * (0.18 + i * 0.12)
        line(draw, [(w * 0.3, y), (w * 0.3, y + h * 0.06)], lighter(color, 0.6), 2)
    line(draw, [(w * 0.08, h * 0.3), (w * 0.24, h * 0.7)], (230, 230, 240, 255), 3)
    line(draw, [(w * 0.24, h * 0.3), (w * 0.08, h * 0.7)], (230, 230, 240, 255), 3)
    if number:
        try:
            font = ImageFont.truetype(NUMBER_FONT, int(h * 0.46 * SUPER))
        except OSError:
            fail("%s: font %s is missing" % (where, NUMBER_FONT))
        d = ImageDraw.Draw(image)
        d.text((w * 0.64 * SUPER, h * 0.5 * SUPER), number, font=font, fill=(255, 250, 230, 255), anchor="mm",
               stroke_width=int(2 * SUPER), stroke_fill=OUTLINE)
    return finish(image, width, height)


def draw_arrow(width, height, options, where):
    """A thick arrow pointing right (the code turns it), green with a light edge."""
    color = color_option(options, "color", (70, 200, 70, 255), where)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    points = [(w * 0.04, h * 0.34), (w * 0.56, h * 0.34), (w * 0.56, h * 0.08), (w * 0.96, h * 0.5),
              (w * 0.56, h * 0.92), (w * 0.56, h * 0.66), (w * 0.04, h * 0.66)]
    polygon(draw, points, color, width=3)
    line(draw, [(w * 0.1, h * 0.42), (w * 0.54, h * 0.42)], lighter(color, 0.5), h * 0.06)
    return finish(image, width, height)


def draw_skill(width, height, options, where):
    """The skill badge: a lightning bolt on a round purple shield."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    ellipse(draw, 2, 2, w - 2, h - 2, (120, 70, 190, 255), width=3)
    ellipse(draw, w * 0.18, h * 0.1, w * 0.82, h * 0.4, (160, 120, 220, 255), outline=None, width=0)
    bolt = [(w * 0.56, h * 0.12), (w * 0.28, h * 0.56), (w * 0.48, h * 0.56), (w * 0.4, h * 0.9),
            (w * 0.74, h * 0.42), (w * 0.54, h * 0.42)]
    polygon(draw, bolt, (255, 228, 80, 255), width=2)
    return finish(image, width, height)


def draw_shadow(width, height, options, where):
    """A soft dark ellipse under a figure's feet."""
    return radial(width, height, (0, 0, 0, 150), 0.3, 1.0, 1.3)


def draw_hall(width, height, options, where):
    """The hero hall: a stone wall of staggered blocks, two red banners and a plank floor."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    floor = h * 0.72
    box(draw, 0, 0, w, floor, (98, 92, 104, 255), outline=None)
    rows = 8
    bh = floor / rows
    for r in range(rows):
        offset = (r % 2) * w / 24
        for c in range(-1, 13):
            x0 = c * w / 12 + offset
            shade = 88 + ((r * 7 + c * 13) % 5) * 6
            box(draw, x0 + 1, r * bh + 1, x0 + w / 12 - 1, (r + 1) * bh - 1, (shade, shade - 4, shade + 8, 255),
                outline=(60, 56, 66, 255), width=1)
    box(draw, 0, floor, w, h, (132, 88, 50, 255), outline=None)
    for i in range(1, 8):
        y = floor + (h - floor) * i / 8.0
        line(draw, [(0, y), (w, y)], (100, 64, 36, 255), 1)
    for cx in (0.22, 0.78):
        polygon(draw, [(w * (cx - 0.05), h * 0.06), (w * (cx + 0.05), h * 0.06), (w * (cx + 0.05), h * 0.48),
                       (w * cx, h * 0.42), (w * (cx - 0.05), h * 0.48)], (170, 36, 40, 255), width=2)
        ellipse(draw, w * (cx - 0.025), h * 0.16, w * (cx + 0.025), h * 0.16 + w * 0.05, GOLD, width=1)
        line(draw, [(w * (cx - 0.06), h * 0.06), (w * (cx + 0.06), h * 0.06)], (90, 60, 30, 255), 3)
    for cx in (0.06, 0.5, 0.94):
        box(draw, w * (cx - 0.008), h * 0.26, w * (cx + 0.008), h * 0.36, (80, 60, 40, 255), width=1)
        glow = radial(int(w * 0.08), int(w * 0.08), (255, 200, 90, 150), 0.1, 1.0, 1.5)
        image.alpha_composite(glow.resize((int(w * 0.08 * SUPER), int(w * 0.08 * SUPER))),
                              (int(w * (cx - 0.04) * SUPER), int((h * 0.24 - w * 0.04) * SUPER)))
        ellipse(draw, w * (cx - 0.012), h * 0.2, w * (cx + 0.012), h * 0.26, (255, 170, 40, 255), outline=None, width=0)
    return finish(image, width, height)


HERO_RECIPES = {
    "key": draw_key,
    "arenaTicket": draw_ticket,
    "heroArrow": draw_arrow,
    "skill": draw_skill,
    "shadow": draw_shadow,
    "hall": draw_hall,
}
