"""Drawing recipes of the map editor's art: the pencil, eraser and the switch lever, the detail
and duplicate buttons, the airport's propeller, and the orc and human buildings of the palette
that the battles do not draw, the spawner's bomb blast and the underground bunker."""

import math

from art import OUTLINE, SUPER, box, canvas, darker, ellipse, finish, line, polygon
from bundlelib import fail


def draw_pencil(width, height, options, where):
    """A yellow pencil lying at 45 degrees: rubber, ferrule, body, sharpened wood and lead."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    a = math.radians(45)
    ux, uy = math.cos(a), -math.sin(a)
    px, py = -uy, ux
    t = w * 0.11

    def band(s0, s1, fill):
        x0, y0 = w * 0.18 + ux * s0 * w, h * 0.82 + uy * s0 * h
        x1, y1 = w * 0.18 + ux * s1 * w, h * 0.82 + uy * s1 * h
        polygon(draw, [(x0 + px * t, y0 + py * t), (x1 + px * t, y1 + py * t), (x1 - px * t, y1 - py * t),
                       (x0 - px * t, y0 - py * t)], fill)

    band(-0.12, 0.0, (230, 120, 140, 255))
    band(0.0, 0.1, (190, 190, 200, 255))
    band(0.1, 0.72, (240, 200, 40, 255))
    tipx, tipy = w * 0.18 + ux * 0.95 * w, h * 0.82 + uy * 0.95 * h
    bx, by = w * 0.18 + ux * 0.72 * w, h * 0.82 + uy * 0.72 * h
    polygon(draw, [(bx + px * t, by + py * t), (tipx, tipy), (bx - px * t, by - py * t)], (230, 190, 140, 255))
    lx, ly = w * 0.18 + ux * 0.87 * w, h * 0.82 + uy * 0.87 * h
    polygon(draw, [(lx + px * t * 0.35, ly + py * t * 0.35), (tipx, tipy), (lx - px * t * 0.35, ly - py * t * 0.35)],
            (60, 60, 60, 255))
    return finish(image, width, height)


def draw_eraser(width, height, options, where):
    """A pink and blue eraser block at a slant, with a few rubbed-off crumbs."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    polygon(draw, [(w * 0.12, h * 0.62), (w * 0.5, h * 0.24), (w * 0.88, h * 0.5), (w * 0.5, h * 0.88)],
            (240, 140, 160, 255))
    polygon(draw, [(w * 0.5, h * 0.24), (w * 0.69, h * 0.05), (w * 0.98, h * 0.3), (w * 0.88, h * 0.5)],
            (70, 120, 210, 255))
    line(draw, [(w * 0.2, h * 0.66), (w * 0.5, h * 0.82)], darker((240, 140, 160, 255), 0.8), w * 0.03)
    for x, y in ((0.1, 0.9), (0.2, 0.95), (0.04, 0.8)):
        ellipse(draw, w * x, h * y - 2, w * x + 4, h * y + 2, (200, 110, 130, 255), outline=None, width=0)
    return finish(image, width, height)


def draw_lever(width, height, options, where):
    """A floor switch: a stone base with a wooden lever leaning to one side and a red knob."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    line(draw, [(w * 0.5, h * 0.72), (w * 0.78, h * 0.18)], (130, 86, 40, 255), w * 0.09)
    ellipse(draw, w * 0.7, h * 0.08, w * 0.88, h * 0.26, (210, 40, 40, 255))
    box(draw, w * 0.16, h * 0.66, w * 0.84, h * 0.92, (128, 128, 136, 255), radius=w * 0.06)
    line(draw, [(w * 0.24, h * 0.74), (w * 0.76, h * 0.74)], (170, 170, 178, 255), w * 0.03)
    return finish(image, width, height)


def draw_propeller(width, height, options, where):
    """Two crossed rotor blades on a hub, seen from above."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    turn = math.radians(float(options.get("angle", "20")))
    for k in range(4):
        a = turn + k * math.pi / 2
        ex, ey = w / 2 + math.cos(a) * w * 0.46, h / 2 + math.sin(a) * h * 0.46
        line(draw, [(w / 2, h / 2), (ex, ey)], (70, 70, 80, 255), w * 0.1)
    ellipse(draw, w * 0.4, h * 0.4, w * 0.6, h * 0.6, (200, 60, 40, 255))
    return finish(image, width, height)


def draw_round_button(width, height, options, where):
    """A round button with a sign: "info" a white i on blue, "people" two heads on black."""
    sign = options.get("sign", "info")
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    if sign == "info":
        ellipse(draw, 2, 2, w - 2, h - 2, (60, 130, 220, 255), width=3)
        ellipse(draw, w * 0.44, h * 0.2, w * 0.56, h * 0.32, (255, 255, 255, 255), outline=None, width=0)
        box(draw, w * 0.44, h * 0.4, w * 0.56, h * 0.78, (255, 255, 255, 255), outline=None, width=0)
        box(draw, w * 0.38, h * 0.72, w * 0.62, h * 0.8, (255, 255, 255, 255), outline=None, width=0)
    elif sign == "dark":
        box(draw, 2, 2, w - 2, h - 2, (40, 40, 46, 255), width=3, radius=w * 0.16)
        box(draw, w * 0.08, h * 0.08, w * 0.92, h * 0.3, (70, 70, 80, 255), outline=None, width=0, radius=w * 0.1)
    else:
        fail("%s: unknown sign '%s'" % (where, sign))
    return finish(image, width, height)


def draw_camp(width, height, options, where):
    """The orc buildings of the palette: "axeport" a hut with crossed axes, "statue" a stone
    troll head, "temple" a stepped shrine, "barbecue" a fire pit with a roast on a spit."""
    kind = options.get("kind", "axeport")
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    hide = (150, 100, 60, 255)
    if kind == "axeport":
        polygon(draw, [(w * 0.08, h * 0.92), (w * 0.5, h * 0.16), (w * 0.92, h * 0.92)], hide)
        polygon(draw, [(w * 0.4, h * 0.92), (w * 0.5, h * 0.62), (w * 0.6, h * 0.92)], (50, 34, 20, 255))
        for s in (-1, 1):
            line(draw, [(w * (0.5 - 0.2 * s), h * 0.3), (w * (0.5 + 0.2 * s), h * 0.56)], (110, 76, 40, 255), w * 0.03)
            polygon(draw, [(w * (0.5 - 0.2 * s), h * 0.26), (w * (0.5 - 0.28 * s), h * 0.34),
                           (w * (0.5 - 0.16 * s), h * 0.36)], (180, 180, 190, 255))
        box(draw, w * 0.44, h * 0.06, w * 0.56, h * 0.16, (176, 52, 40, 255))
    elif kind == "statue":
        box(draw, w * 0.16, h * 0.74, w * 0.84, h * 0.94, (120, 116, 110, 255))
        ellipse(draw, w * 0.24, h * 0.14, w * 0.76, h * 0.78, (106, 154, 90, 255))
        for x in (0.38, 0.62):
            ellipse(draw, w * (x - 0.05), h * 0.36, w * (x + 0.05), h * 0.46, (240, 220, 60, 255))
        polygon(draw, [(w * 0.34, h * 0.6), (w * 0.4, h * 0.52), (w * 0.46, h * 0.6)], (250, 250, 240, 255))
        polygon(draw, [(w * 0.54, h * 0.6), (w * 0.6, h * 0.52), (w * 0.66, h * 0.6)], (250, 250, 240, 255))
    elif kind == "temple":
        for i, (x0, y0) in enumerate(((0.06, 0.8), (0.16, 0.62), (0.26, 0.44))):
            box(draw, w * x0, h * y0, w * (1 - x0), h * (y0 + 0.18), darker((170, 160, 140, 255), 1.0 - 0.08 * i))
        polygon(draw, [(w * 0.3, h * 0.44), (w * 0.5, h * 0.1), (w * 0.7, h * 0.44)], (150, 60, 150, 255))
        box(draw, w * 0.44, h * 0.82, w * 0.56, h * 0.98, (50, 40, 40, 255))
    elif kind == "barbecue":
        ellipse(draw, w * 0.1, h * 0.62, w * 0.9, h * 0.94, (110, 110, 110, 255))
        polygon(draw, [(w * 0.3, h * 0.74), (w * 0.4, h * 0.46), (w * 0.5, h * 0.7), (w * 0.6, h * 0.4),
                       (w * 0.7, h * 0.74)], (250, 150, 40, 255))
        line(draw, [(w * 0.12, h * 0.36), (w * 0.88, h * 0.36)], (90, 60, 30, 255), w * 0.03)
        for x in (0.14, 0.86):
            line(draw, [(w * x, h * 0.3), (w * x, h * 0.8)], (90, 60, 30, 255), w * 0.03)
        ellipse(draw, w * 0.32, h * 0.24, w * 0.68, h * 0.46, (170, 90, 50, 255))
    else:
        fail("%s: unknown kind '%s'" % (where, kind))
    return finish(image, width, height)


def draw_hand(width, height, options, where):
    """An open hand pointing up: palm, four fingers and the thumb, in skin colour."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    skin = (246, 206, 170, 255)
    for i, (x, top) in enumerate(((0.3, 0.18), (0.44, 0.1), (0.58, 0.12), (0.71, 0.22))):
        box(draw, w * (x - 0.06), h * top, w * (x + 0.06), h * 0.6, skin, radius=w * 0.06)
    polygon(draw, [(w * 0.2, h * 0.52), (w * 0.1, h * 0.4), (w * 0.16, h * 0.34), (w * 0.3, h * 0.5)], skin)
    box(draw, w * 0.22, h * 0.46, w * 0.78, h * 0.9, skin, radius=w * 0.16)
    return finish(image, width, height)


def draw_pointing_hand(width, height, options, where):
    """A hand tapping with its index finger: the finger up, three fingers folded into the palm,
    the thumb across them, a shirt cuff at the wrist and a tap ring at the fingertip."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    skin = (246, 206, 170, 255)
    ellipse(draw, w * 0.28, h * 0.02, w * 0.56, h * 0.22, (255, 255, 255, 0), outline=(255, 240, 120, 255),
            width=max(2, int(w * 0.03)))
    box(draw, w * 0.35, h * 0.1, w * 0.49, h * 0.56, skin, radius=w * 0.07)
    for i in range(3):
        x = 0.49 + 0.12 * i
        box(draw, w * x, h * (0.42 + 0.02 * i), w * (x + 0.12), h * (0.62 + 0.02 * i), skin, radius=w * 0.05)
    box(draw, w * 0.3, h * 0.5, w * 0.86, h * 0.84, skin, radius=w * 0.14)
    polygon(draw, [(w * 0.3, h * 0.62), (w * 0.18, h * 0.5), (w * 0.24, h * 0.44), (w * 0.44, h * 0.64)], skin)
    box(draw, w * 0.34, h * 0.82, w * 0.84, h * 0.98, (70, 110, 200, 255), radius=w * 0.04)
    return finish(image, width, height)

def draw_bunker(width, height, options, where):
    """An underground bunker: a concrete dome half sunk into a grassy mound, a dark firing slit
    across it and steps leading down to its steel door."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    ellipse(draw, w * 0.02, h * 0.5, w * 0.98, h * 0.98, (112, 150, 70, 255))
    ellipse(draw, w * 0.1, h * 0.56, w * 0.9, h * 0.9, (126, 98, 62, 255))
    concrete = (150, 150, 146, 255)
    draw.pieslice([w * 0.16 * SUPER, h * 0.18 * SUPER, w * 0.84 * SUPER, h * 0.98 * SUPER], 180, 360,
                  fill=concrete, outline=OUTLINE, width=SUPER)
    line(draw, [(w * 0.16, h * 0.58), (w * 0.84, h * 0.58)], OUTLINE, 1.5)
    for x in (0.34, 0.5, 0.66):
        line(draw, [(w * x, h * 0.24 + abs(x - 0.5) * h * 0.2), (w * x, h * 0.58)], darker(concrete, 0.85), 1)
    box(draw, w * 0.3, h * 0.38, w * 0.7, h * 0.46, (30, 30, 32, 255), radius=w * 0.02)
    # The mound's front rises over the dome's foot: the bunker sits in the ground.
    draw.pieslice([w * 0.04 * SUPER, h * 0.4 * SUPER, w * 0.96 * SUPER, h * 0.98 * SUPER], 0, 180,
                  fill=(112, 150, 70, 255), outline=OUTLINE, width=SUPER)
    draw.pieslice([w * 0.12 * SUPER, h * 0.46 * SUPER, w * 0.88 * SUPER, h * 0.9 * SUPER], 0, 180,
                  fill=(126, 98, 62, 255))
    # The way in: steps going down between two low walls to a steel door.
    polygon(draw, [(w * 0.38, h * 0.96), (w * 0.42, h * 0.62), (w * 0.58, h * 0.62), (w * 0.62, h * 0.96)],
            (70, 62, 54, 255))
    for i in range(4):
        y = h * (0.68 + i * 0.07)
        line(draw, [(w * (0.415 - i * 0.008), y), (w * (0.585 + i * 0.008), y)], (150, 140, 120, 255), 1.5)
    box(draw, w * 0.44, h * 0.6, w * 0.56, h * 0.66, (96, 104, 112, 255))
    for x in (0.08, 0.86):
        line(draw, [(w * x, h * 0.7), (w * (x + 0.02), h * 0.62)], (70, 120, 50, 255), 1.5)
        line(draw, [(w * (x + 0.04), h * 0.7), (w * (x + 0.05), h * 0.63)], (70, 120, 50, 255), 1.5)
    return finish(image, width, height)


def draw_bomb_blast(width, height, options, where):
    """A bomb going off: a jagged burst of flame around a white-hot core, dark smoke at its rim
    and bits of the bomb's shell flying out."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    cx, cy = w / 2, h / 2

    def burst(spikes, outer, inner, turn):
        points = []
        for i in range(spikes * 2):
            r = outer if i % 2 == 0 else inner
            a = math.pi * i / spikes + turn
            points.append((cx + math.cos(a) * r * w / 2, cy + math.sin(a) * r * h / 2))
        return points

    for i in range(6):
        a = math.pi * 2 * i / 6 + 0.4
        x, y = cx + math.cos(a) * w * 0.36, cy + math.sin(a) * h * 0.36
        ellipse(draw, x - w * 0.1, y - h * 0.1, x + w * 0.1, y + h * 0.1, (70, 64, 60, 220), outline=None)
    polygon(draw, burst(10, 0.92, 0.55, 0.0), (240, 90, 30, 255))
    polygon(draw, burst(8, 0.66, 0.38, 0.3), (255, 190, 40, 255), outline=None)
    ellipse(draw, cx - w * 0.16, cy - h * 0.16, cx + w * 0.16, cy + h * 0.16, (255, 250, 220, 255), outline=None)
    for i in range(5):
        a = math.pi * 2 * i / 5 + 1.0
        x, y = cx + math.cos(a) * w * 0.44, cy + math.sin(a) * h * 0.44
        polygon(draw, [(x, y), (x + w * 0.05, y + h * 0.02), (x + w * 0.02, y + h * 0.05)], (60, 60, 66, 255))
    return finish(image, width, height)


EDITOR_RECIPES = {
    "hand": draw_hand,
    "pointinghand": draw_pointing_hand,
    "pencil": draw_pencil,
    "eraser": draw_eraser,
    "lever": draw_lever,
    "propeller": draw_propeller,
    "roundbutton": draw_round_button,
    "camp": draw_camp,
    "bunker": draw_bunker,
    "bombblast": draw_bomb_blast,
}
