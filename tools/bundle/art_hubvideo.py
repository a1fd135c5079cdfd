"""Drawing recipes of the hub's video store, daily popups and tutorial: the check mark of a
taken slot, the shield and the star, the mystery unit card, the soldier's helmet and the
treasure chest of the store's tabs, and the calendar page of the attendance days."""

from PIL import ImageFont

from art import OUTLINE, SUPER, box, canvas, color_option, darker, ellipse, finish, line, polygon

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
GREEN = (70, 180, 60, 255)
WHITE = (255, 255, 255, 255)
STEEL = (170, 180, 195, 255)
GOLD = (240, 196, 52, 255)
WOOD = (150, 100, 56, 255)
RED = (200, 50, 45, 255)


def draw_checkmark(width, height, options, where):
    """A green round badge with a white tick: done."""
    fill = color_option(options, "color", GREEN, where)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    ellipse(draw, w * 0.04, h * 0.04, w * 0.96, h * 0.96, fill, width=2)
    ellipse(draw, w * 0.16, h * 0.1, w * 0.7, h * 0.4, (150, 230, 130, 120), outline=None, width=0)
    tick = [(w * 0.26, h * 0.52), (w * 0.44, h * 0.7), (w * 0.76, h * 0.32)]
    line(draw, tick, OUTLINE, max(2.0, w * 0.17))
    line(draw, tick, WHITE, max(1.5, w * 0.11))
    return finish(image, width, height)


def draw_shield(width, height, options, where):
    """A heater shield, steel rimmed, with a coloured field and a white cross."""
    field = color_option(options, "color", (60, 110, 200, 255), where)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    outer = [(w * 0.1, h * 0.12), (w * 0.5, h * 0.04), (w * 0.9, h * 0.12), (w * 0.86, h * 0.55), (w * 0.5, h * 0.96),
             (w * 0.14, h * 0.55)]
    polygon(draw, outer, STEEL, width=2)
    inner = [(w * 0.2, h * 0.2), (w * 0.5, h * 0.13), (w * 0.8, h * 0.2), (w * 0.77, h * 0.53), (w * 0.5, h * 0.85),
             (w * 0.23, h * 0.53)]
    polygon(draw, inner, field, outline=darker(field, 0.6), width=1)
    line(draw, [(w * 0.5, h * 0.2), (w * 0.5, h * 0.78)], WHITE, w * 0.09)
    line(draw, [(w * 0.28, h * 0.4), (w * 0.72, h * 0.4)], WHITE, w * 0.09)
    return finish(image, width, height)


def draw_star(width, height, options, where):
    """A five-pointed gold star with a lighter upper face."""
    import math

    fill = color_option(options, "color", GOLD, where)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    cx, cy, r = w / 2, h * 0.53, min(w, h) * 0.46
    points = []
    for i in range(10):
        a = math.radians(-90 + 36 * i)
        radius = r if i % 2 == 0 else r * 0.45
        points.append((cx + math.cos(a) * radius, cy + math.sin(a) * radius))
    polygon(draw, points, fill, width=2)
    polygon(draw, [points[9], points[0], points[1], (cx, cy)], (255, 235, 140, 255), outline=None, width=0)
    return finish(image, width, height)


def draw_mystery(width, height, options, where):
    """A face-down unit card: a framed card with a big question mark, a random unit."""
    fill = color_option(options, "color", (120, 70, 160, 255), where)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    box(draw, w * 0.14, h * 0.04, w * 0.86, h * 0.96, fill, width=2, radius=w * 0.1)
    box(draw, w * 0.22, h * 0.1, w * 0.78, h * 0.9, darker(fill, 0.75), outline=GOLD, width=1, radius=w * 0.06)
    font = ImageFont.truetype(FONT, int(h * 0.6 * SUPER))
    draw.text((w / 2 * SUPER, h * 0.52 * SUPER), "?", font=font, fill=WHITE, anchor="mm",
              stroke_width=max(1, int(h * SUPER / 24)), stroke_fill=OUTLINE)
    return finish(image, width, height)


def draw_helmet(width, height, options, where):
    """A soldier's steel helmet with a red plume and a nose guard: the units tab."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    polygon(draw, [(w * 0.45, h * 0.2), (w * 0.6, h * 0.04), (w * 0.8, h * 0.08), (w * 0.6, h * 0.26)], RED)
    s = SUPER
    draw.pieslice([w * 0.14 * s, h * 0.18 * s, w * 0.86 * s, h * 0.9 * s], 180, 360, fill=STEEL, outline=OUTLINE,
                  width=2 * s)
    box(draw, w * 0.12, h * 0.52, w * 0.88, h * 0.64, darker(STEEL, 0.8), width=2)
    box(draw, w * 0.46, h * 0.6, w * 0.54, h * 0.88, darker(STEEL, 0.8), width=1)
    box(draw, w * 0.2, h * 0.64, w * 0.32, h * 0.9, darker(STEEL, 0.7), width=1)
    box(draw, w * 0.68, h * 0.64, w * 0.8, h * 0.9, darker(STEEL, 0.7), width=1)
    ellipse(draw, w * 0.26, h * 0.3, w * 0.4, h * 0.42, (225, 230, 240, 255), outline=None, width=0)
    return finish(image, width, height)


def draw_chest(width, height, options, where):
    """A wooden treasure chest, lid ajar and glowing: the random tab."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    ellipse(draw, w * 0.2, h * 0.18, w * 0.8, h * 0.5, (255, 230, 120, 150), outline=None, width=0)
    polygon(draw, [(w * 0.1, h * 0.42), (w * 0.2, h * 0.2), (w * 0.8, h * 0.2), (w * 0.9, h * 0.42)], WOOD, width=2)
    box(draw, w * 0.1, h * 0.42, w * 0.9, h * 0.9, darker(WOOD, 0.85), width=2, radius=w * 0.03)
    for x in (0.22, 0.78):
        box(draw, w * (x - 0.04), h * 0.42, w * (x + 0.04), h * 0.9, GOLD, width=1)
    box(draw, w * 0.1, h * 0.42, w * 0.9, h * 0.5, GOLD, width=1)
    box(draw, w * 0.44, h * 0.5, w * 0.56, h * 0.66, (230, 200, 80, 255), width=1, radius=w * 0.02)
    ellipse(draw, w * 0.48, h * 0.55, w * 0.52, h * 0.6, OUTLINE, width=0)
    return finish(image, width, height)


def draw_calendar(width, height, options, where):
    """A calendar page with rings and a red header: a day of the attendance cycle."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    box(draw, w * 0.06, h * 0.1, w * 0.94, h * 0.96, (250, 246, 236, 255), width=2, radius=w * 0.06)
    box(draw, w * 0.06, h * 0.1, w * 0.94, h * 0.32, RED, width=2, radius=w * 0.06)
    for x in (0.3, 0.7):
        box(draw, w * (x - 0.04), h * 0.02, w * (x + 0.04), h * 0.18, STEEL, width=1, radius=w * 0.03)
    for row in range(3):
        for col in range(4):
            x = w * (0.16 + col * 0.2)
            y = h * (0.42 + row * 0.17)
            box(draw, x, y, x + w * 0.1, y + h * 0.1, (210, 200, 185, 255), outline=None, width=0)
    return finish(image, width, height)


HUBVIDEO_RECIPES = {
    "hubcheckmark": draw_checkmark,
    "hubshield": draw_shield,
    "hubstar": draw_star,
    "hubmystery": draw_mystery,
    "hubhelmet": draw_helmet,
    "hubchest": draw_chest,
    "hubcalendar": draw_calendar,
}
