"""Drawing recipes of the marks shared by the battle, the base and their results: the trophy
cup, an upright sword, a heart of health, the castle's pennant, the plate behind a build
choice, the see-through box of the buttons over the map, the note board of a tutorial step,
the framed board behind the minimap, the birds that cross a battle's field and the sunk slot
of an item."""

import math

from art import OUTLINE, box, canvas, color_option, darker, ellipse, finish, line, polygon

GOLD = (236, 186, 48, 255)
GOLD_LIGHT = (255, 230, 130, 255)
GOLD_DARK = (176, 124, 26, 255)
STEEL = (196, 204, 216, 255)
STEEL_LIGHT = (242, 246, 250, 255)
WOOD = (128, 84, 44, 255)
RED = (206, 48, 52, 255)


def lighter(color, amount):
    return tuple(min(255, c + amount) for c in color[:3]) + (255,)


def draw_trophy(width, height, options, where):
    """A gold cup with two handles on a stem and a stepped base, lit from the upper left."""
    cup = color_option(options, "color", GOLD, where)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    # Handles first, so that the bowl covers their inner ends.
    for side in (-1, 1):
        cx = w * (0.5 + side * 0.3)
        ellipse(draw, cx - w * 0.14, h * 0.14, cx + w * 0.14, h * 0.44, None, width=3)
        ellipse(draw, cx - w * 0.14, h * 0.14, cx + w * 0.14, h * 0.44, None, outline=darker(cup, 0.85), width=2)
    polygon(draw, [(w * 0.2, h * 0.08), (w * 0.8, h * 0.08), (w * 0.72, h * 0.42), (w * 0.58, h * 0.56),
                   (w * 0.42, h * 0.56), (w * 0.28, h * 0.42)], cup, width=2)
    polygon(draw, [(w * 0.27, h * 0.12), (w * 0.4, h * 0.12), (w * 0.38, h * 0.44), (w * 0.32, h * 0.38)],
            GOLD_LIGHT, outline=None, width=0)
    box(draw, w * 0.44, h * 0.56, w * 0.56, h * 0.72, darker(cup, 0.85), width=1)
    box(draw, w * 0.3, h * 0.72, w * 0.7, h * 0.8, cup, width=1)
    box(draw, w * 0.22, h * 0.8, w * 0.78, h * 0.94, GOLD_DARK, width=2, radius=w * 0.03)
    box(draw, w * 0.36, h * 0.83, w * 0.64, h * 0.9, GOLD_LIGHT, outline=None, width=0)
    return finish(image, width, height)


def draw_blade(width, height, options, where):
    """An upright sword, point up: a steel blade with its lit edge, a gold cross guard, a
    leather grip and a round pommel."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    cx = w / 2
    half = w * 0.2
    polygon(draw, [(cx, h * 0.02), (cx + half, h * 0.1), (cx + half, h * 0.7), (cx - half, h * 0.7),
                   (cx - half, h * 0.1)], STEEL, width=1)
    polygon(draw, [(cx, h * 0.04), (cx - half * 0.8, h * 0.11), (cx - half * 0.8, h * 0.69), (cx, h * 0.69)],
            STEEL_LIGHT, outline=None, width=0)
    line(draw, [(cx, h * 0.1), (cx, h * 0.66)], darker(STEEL, 0.8), max(1.0, w * 0.05))
    box(draw, w * 0.04, h * 0.7, w * 0.96, h * 0.76, GOLD, width=1, radius=w * 0.05)
    box(draw, cx - w * 0.16, h * 0.76, cx + w * 0.16, h * 0.92, WOOD, width=1)
    for i in range(3):
        y = h * (0.79 + 0.04 * i)
        line(draw, [(cx - w * 0.14, y), (cx + w * 0.14, y + h * 0.015)], darker(WOOD, 0.7), max(1.0, w * 0.04))
    ellipse(draw, cx - w * 0.22, h * 0.91, cx + w * 0.22, h * 0.99, GOLD, width=1)
    return finish(image, width, height)


def draw_heart(width, height, options, where):
    """A red heart with a white shine: health."""
    fill = color_option(options, "color", RED, where)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    points = []
    for i in range(48):
        t = math.pi * 2 * i / 48
        x = 16 * math.sin(t) ** 3
        y = 13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)
        points.append((w * 0.5 + x * w * 0.028, h * 0.47 - y * h * 0.028))
    polygon(draw, points, fill, width=2)
    ellipse(draw, w * 0.24, h * 0.22, w * 0.42, h * 0.36, (255, 255, 255, 200), outline=None, width=0)
    return finish(image, width, height)


def draw_pennant(width, height, options, where):
    """A castle's swallow-tailed pennant in its team colour on a short pole with a gold knob."""
    cloth = color_option(options, "color", RED, where)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    box(draw, w * 0.06, h * 0.08, w * 0.2, h * 0.98, WOOD, width=1)
    ellipse(draw, w * 0.0, h * 0.0, w * 0.26, h * 0.12, GOLD, width=1)
    polygon(draw, [(w * 0.2, h * 0.12), (w * 0.98, h * 0.18), (w * 0.72, h * 0.34), (w * 0.98, h * 0.52),
                   (w * 0.2, h * 0.56)], cloth, width=1)
    polygon(draw, [(w * 0.2, h * 0.3), (w * 0.84, h * 0.3), (w * 0.78, h * 0.36), (w * 0.2, h * 0.38)],
            (255, 255, 255, 230), outline=None, width=0)
    polygon(draw, [(w * 0.2, h * 0.44), (w * 0.9, h * 0.46), (w * 0.98, h * 0.52), (w * 0.2, h * 0.56)],
            darker(cloth, 0.7), outline=None, width=0)
    return finish(image, width, height)


def draw_plate(width, height, options, where):
    """The stone plate a build choice stands on: a bevelled square with a lit upper edge, a
    shaded lower one and a recessed face."""
    face = color_option(options, "color", (214, 200, 168, 255), where)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    r = min(w, h) * 0.16
    box(draw, 1, 1, w - 1, h - 1, darker(face, 0.62), width=2, radius=r)
    box(draw, w * 0.06, h * 0.05, w * 0.94, h * 0.88, lighter(face, 34),
        outline=None, width=0, radius=r * 0.8)
    box(draw, w * 0.12, h * 0.12, w * 0.88, h * 0.84, face, outline=darker(face, 0.75), width=1, radius=r * 0.6)
    return finish(image, width, height)


def draw_note(width, height, options, where):
    """A tutorial's note board: cream paper with a wooden frame, a thin inner rule and a brass
    stud in each corner."""
    paper = color_option(options, "color", (252, 246, 226, 255), where)
    frame = color_option(options, "border", (140, 96, 52, 255), where)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    r = min(w, h) * 0.14
    box(draw, 1, 1, w - 1, h - 1, frame, width=2, radius=r)
    box(draw, w * 0.1, h * 0.1, w * 0.9, h * 0.9, paper, width=1, radius=r * 0.5)
    box(draw, w * 0.16, h * 0.16, w * 0.84, h * 0.84, None, outline=(214, 190, 140, 255), width=1, radius=r * 0.3)
    for x, y in ((0.05, 0.05), (0.95, 0.05), (0.05, 0.95), (0.95, 0.95)):
        ellipse(draw, w * x - w * 0.03, h * y - h * 0.03, w * x + w * 0.03, h * y + h * 0.03, GOLD, width=0)
    return finish(image, width, height)


def draw_mapframe(width, height, options, where):
    """The board behind the minimap: a dark wooden frame with lighter grain lines round a
    recessed dark well that the map is drawn into."""
    wood = color_option(options, "color", (96, 66, 40, 255), where)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    r = min(w, h) * 0.12
    box(draw, 1, 1, w - 1, h - 1, wood, width=2, radius=r)
    for y in (0.08, 0.92):
        line(draw, [(w * 0.12, h * y), (w * 0.88, h * y)], lighter(wood, 40), max(1.0, h * 0.02))
    box(draw, w * 0.16, h * 0.16, w * 0.84, h * 0.84, (30, 26, 22, 255), outline=darker(wood, 0.6), width=1,
        radius=r * 0.4)
    return finish(image, width, height)


def draw_bevelbox(width, height, options, where):
    """A see-through dark box with a bevelled rim: a light outer edge, a shaded inner one and a
    lit top, for the buttons and timers that sit over the map."""
    fill = color_option(options, "color", (48, 48, 48, 128), where)
    rim = color_option(options, "border", (208, 208, 208, 255), where)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    r = min(w, h) * 0.16
    box(draw, 1, 1, w - 1, h - 1, fill, outline=rim, width=3, radius=r)
    box(draw, w * 0.06, h * 0.06, w * 0.94, h * 0.94, None, outline=darker(rim, 0.5), width=2, radius=r * 0.7)
    line(draw, [(w * 0.2, h * 0.035), (w * 0.8, h * 0.035)], (255, 255, 255, 255), max(1.0, h * 0.02))
    return finish(image, width, height)


def draw_bird(width, height, options, where):
    """A bird seen from below in flight: dark wings (up or down by pose), a lighter body with a
    white belly and an orange beak."""
    up = options.get("pose", "up") == "up"
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    tip = h * 0.08 if up else h * 0.92
    bend = h * 0.3 if up else h * 0.62
    wing = (48, 44, 52, 255)
    for side in (-1, 1):
        polygon(draw, [(w * 0.5, h * 0.5), (w * (0.5 + side * 0.24), bend), (w * (0.5 + side * 0.48), tip),
                       (w * (0.5 + side * 0.3), h * 0.58), (w * 0.5, h * 0.66)], wing, width=0)
    ellipse(draw, w * 0.4, h * 0.36, w * 0.6, h * 0.8, (120, 110, 100, 255), width=0)
    ellipse(draw, w * 0.45, h * 0.5, w * 0.55, h * 0.74, (240, 236, 226, 255), outline=None, width=0)
    polygon(draw, [(w * 0.47, h * 0.38), (w * 0.53, h * 0.38), (w * 0.5, h * 0.2)], (236, 150, 40, 255),
            outline=None, width=0)
    return finish(image, width, height)


def draw_slot(width, height, options, where):
    """An item's slot: a square sunk into the panel, its upper and left walls in shadow and its
    lower and right rims catching the light."""
    face = color_option(options, "color", (210, 196, 160, 255), where)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    box(draw, 1, 1, w - 1, h - 1, lighter(face, 30), width=1, radius=w * 0.12)
    box(draw, w * 0.1, h * 0.1, w * 0.9, h * 0.9, darker(face, 0.7), outline=None, width=0, radius=w * 0.08)
    box(draw, w * 0.18, h * 0.18, w * 0.9, h * 0.9, face, outline=None, width=0, radius=w * 0.06)
    return finish(image, width, height)


MARKS_RECIPES = {
    "slot": draw_slot,
    "bird": draw_bird,
    "bevelbox": draw_bevelbox,
    "trophy": draw_trophy,
    "blade": draw_blade,
    "heart": draw_heart,
    "pennant": draw_pennant,
    "plate": draw_plate,
    "note": draw_note,
    "mapframe": draw_mapframe,
}
