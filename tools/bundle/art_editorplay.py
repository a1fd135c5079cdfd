"""Drawing recipes of story play on the editor world: the hit effects (twinkle, snow flakes,
slash, cartoony blast), the pieces of broken objects, the mission result's
icons and flag."""

import math

from art import OUTLINE, box, canvas, color_option, darker, ellipse, finish, line, polygon
from bundlelib import fail


def draw_twinkle(width, height, options, where):
    """A four-pointed star that grows and turns over the frames, with two small sparkles."""
    frame, frames = int(options.get("frame", "0")), int(options.get("frames", "4"))
    t = (frame + 1) / float(frames)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    cx, cy = w / 2, h / 2
    size = 0.25 + 0.25 * math.sin(math.pi * t)
    turn = math.pi / 8 * frame

    def star(x, y, r, color):
        points = []
        for i in range(8):
            a = turn + math.pi / 4 * i
            k = r if i % 2 == 0 else r * 0.22
            points.append((x + math.cos(a) * k * w, y + math.sin(a) * k * h))
        polygon(draw, points, color, outline=(255, 200, 60, 255), width=1)

    star(cx, cy, size, (255, 250, 200, 255))
    star(w * 0.22, h * 0.25, size * 0.35, (255, 255, 255, 230))
    star(w * 0.78, h * 0.72, size * 0.3, (255, 255, 255, 230))
    return finish(image, width, height)


def draw_snowflake(width, height, options, where):
    """A white six-armed flake with side twigs; `kind` 0-3 varies the twigs."""
    kind = int(options.get("kind", "0"))
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    cx, cy, r = w / 2, h / 2, min(w, h) * 0.46
    for i in range(6):
        a = math.pi / 3 * i + kind * 0.2
        ex, ey = cx + math.cos(a) * r, cy + math.sin(a) * r
        line(draw, [(cx, cy), (ex, ey)], (255, 255, 255, 255), max(1.5, r * 0.16))
        for k in (0.45, 0.72)[: 1 + kind % 2]:
            bx, by = cx + math.cos(a) * r * k, cy + math.sin(a) * r * k
            for side in (-1, 1):
                b = a + side * math.pi / 4
                line(draw, [(bx, by), (bx + math.cos(b) * r * 0.3, by + math.sin(b) * r * 0.3)],
                     (230, 245, 255, 255), max(1.0, r * 0.1))
    ellipse(draw, cx - r * 0.16, cy - r * 0.16, cx + r * 0.16, cy + r * 0.16, (255, 255, 255, 255), outline=None)
    return finish(image, width, height)


def draw_slash(width, height, options, where):
    """A hit: a white crescent slash with speed lines, fading as `frame` of `frames` goes on."""
    frame, frames = int(options.get("frame", "0")), int(options.get("frames", "3"))
    t = (frame + 1) / float(frames)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    alpha = int(255 * (1.0 - 0.5 * t))
    outer, inner = [], []
    for i in range(13):
        a = math.radians(-60 + 120 * i / 12.0)
        outer.append((w * 0.5 + math.cos(a) * w * (0.3 + 0.15 * t), h * 0.5 + math.sin(a) * h * 0.42))
        inner.append((w * 0.42 + math.cos(a) * w * (0.22 + 0.12 * t), h * 0.5 + math.sin(a) * h * 0.3))
    polygon(draw, outer + inner[::-1], (255, 255, 240, alpha), outline=(255, 190, 60, alpha), width=2)
    for i in range(5):
        a = math.radians(-50 + 25 * i)
        r0, r1 = 0.38 + 0.1 * t, 0.48 + 0.04 * t
        line(draw, [(w * 0.5 + math.cos(a) * w * r0, h * 0.5 + math.sin(a) * h * r0),
                    (w * 0.5 + math.cos(a) * w * r1, h * 0.5 + math.sin(a) * h * r1)], (255, 230, 120, alpha), 2)
    return finish(image, width, height)


def draw_blast(width, height, options, where):
    """A cartoony explosion: a jagged yellow and red burst that swells into a grey puff."""
    frame, frames = int(options.get("frame", "0")), int(options.get("frames", "4"))
    t = (frame + 1) / float(frames)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    cx, cy = w / 2, h / 2

    def burst(r, spikes, color, edge):
        points = []
        for i in range(spikes * 2):
            a = math.pi / spikes * i + frame * 0.3
            k = r if i % 2 == 0 else r * 0.7
            points.append((cx + math.cos(a) * k * w, cy + math.sin(a) * k * h))
        polygon(draw, points, color, outline=edge, width=2)

    # The smoke behind, the fire over it, shrinking as the smoke grows.
    for dx, dy, r in ((-0.16, -0.12, 0.14), (0.15, -0.1, 0.12), (0.02, 0.16, 0.15)):
        k = r * (0.3 + t)
        shade = int(120 + 70 * t)
        ellipse(draw, cx + dx * w * t - k * w, cy + dy * h * t - k * h, cx + dx * w * t + k * w,
                cy + dy * h * t + k * h, (shade, shade, shade, 230), outline=None)
    heat = 1.0 - 0.7 * t
    burst((0.2 + 0.28 * t) * heat + 0.1, 9, (230, 70, 30, 255), OUTLINE)
    burst((0.14 + 0.2 * t) * heat + 0.06, 8, (255, 170, 40, 255), None)
    burst((0.08 + 0.1 * t) * heat + 0.02, 7, (255, 245, 170, 255), None)
    return finish(image, width, height)


def draw_piece(width, height, options, where):
    """A piece of a broken object: 0 a crate's plank, 1 a clay shard, 2 a barrel stave, 3 a rock."""
    kind = int(options.get("kind", "0"))
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    if kind == 0:
        polygon(draw, [(w * 0.1, h * 0.3), (w * 0.85, h * 0.18), (w * 0.92, h * 0.45), (w * 0.7, h * 0.52),
                       (w * 0.78, h * 0.7), (w * 0.12, h * 0.72)], (184, 130, 70, 255), width=2)
        line(draw, [(w * 0.16, h * 0.45), (w * 0.84, h * 0.35)], (140, 96, 50, 255), 1.5)
        ellipse(draw, w * 0.2, h * 0.4, w * 0.28, h * 0.5, (80, 80, 80, 255), outline=None)
    elif kind == 1:
        polygon(draw, [(w * 0.2, h * 0.2), (w * 0.8, h * 0.28), (w * 0.7, h * 0.8), (w * 0.35, h * 0.7)],
                (196, 104, 64, 255), width=2)
        line(draw, [(w * 0.26, h * 0.34), (w * 0.74, h * 0.4)], (236, 200, 120, 255), 2)
    elif kind == 2:
        polygon(draw, [(w * 0.32, h * 0.08), (w * 0.62, h * 0.1), (w * 0.7, h * 0.9), (w * 0.36, h * 0.92)],
                (150, 98, 52, 255), width=2)
        box(draw, w * 0.3, h * 0.28, w * 0.68, h * 0.36, (120, 120, 130, 255), width=1)
        box(draw, w * 0.33, h * 0.66, w * 0.7, h * 0.74, (120, 120, 130, 255), width=1)
    else:
        polygon(draw, [(w * 0.15, h * 0.55), (w * 0.3, h * 0.2), (w * 0.7, h * 0.15), (w * 0.88, h * 0.5),
                       (w * 0.7, h * 0.85), (w * 0.3, h * 0.82)], (130, 130, 138, 255), width=2)
        line(draw, [(w * 0.35, h * 0.35), (w * 0.55, h * 0.3)], (180, 180, 190, 255), 2)
    return finish(image, width, height)


def draw_icon(width, height, options, where):
    """The result rows' icons: clock, coins, logs, people, skull."""
    kind = options.get("kind", "")
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    if kind == "time":
        ellipse(draw, w * 0.08, h * 0.08, w * 0.92, h * 0.92, (240, 240, 235, 255), width=3)
        for i in range(12):
            a = math.pi / 6 * i
            line(draw, [(w * 0.5 + math.cos(a) * w * 0.32, h * 0.5 + math.sin(a) * h * 0.32),
                        (w * 0.5 + math.cos(a) * w * 0.38, h * 0.5 + math.sin(a) * h * 0.38)], OUTLINE, 1.5)
        line(draw, [(w * 0.5, h * 0.5), (w * 0.5, h * 0.22)], OUTLINE, 2.5)
        line(draw, [(w * 0.5, h * 0.5), (w * 0.7, h * 0.6)], (200, 40, 40, 255), 2)
    elif kind == "gold":
        for dx, dy in ((0.0, 0.2), (0.18, 0.08), (-0.1, -0.05)):
            ellipse(draw, w * (0.2 + dx), h * (0.3 + dy), w * (0.72 + dx), h * (0.62 + dy), (245, 196, 48, 255),
                    width=2)
            ellipse(draw, w * (0.32 + dx), h * (0.38 + dy), w * (0.6 + dx), h * (0.54 + dy), (255, 226, 110, 255),
                    outline=None)
    elif kind == "lumber":
        for dy in (0.55, 0.28):
            box(draw, w * 0.12, h * dy, w * 0.82, h * (dy + 0.22), (138, 90, 43, 255), width=2, radius=h * 0.08)
            ellipse(draw, w * 0.7, h * dy, w * 0.92, h * (dy + 0.22), (222, 180, 120, 255), width=2)
            ellipse(draw, w * 0.77, h * (dy + 0.07), w * 0.85, h * (dy + 0.15), (160, 110, 60, 255), outline=None)
    elif kind == "population":
        for cx, c in ((0.34, (74, 154, 74, 255)), (0.64, (60, 120, 180, 255))):
            ellipse(draw, w * (cx - 0.12), h * 0.14, w * (cx + 0.12), h * 0.38, (236, 200, 160, 255), width=2)
            box(draw, w * (cx - 0.18), h * 0.42, w * (cx + 0.18), h * 0.88, c, width=2, radius=w * 0.1)
    elif kind == "killed":
        ellipse(draw, w * 0.16, h * 0.1, w * 0.84, h * 0.7, (236, 232, 220, 255), width=2)
        box(draw, w * 0.3, h * 0.6, w * 0.7, h * 0.86, (236, 232, 220, 255), width=2, radius=w * 0.05)
        for cx in (0.36, 0.64):
            ellipse(draw, w * (cx - 0.1), h * 0.32, w * (cx + 0.1), h * 0.5, (40, 30, 30, 255), outline=None)
        for cx in (0.42, 0.5, 0.58):
            line(draw, [(w * cx, h * 0.68), (w * cx, h * 0.84)], OUTLINE, 1.5)
    else:
        fail("%s: " % where + "staticon wants kind=time, gold, lumber, population or killed, not %r" % kind)
    return finish(image, width, height)


def draw_flag(width, height, options, where):
    """A banner (red unless color= says otherwise) with a white star on a wooden pole standing on
    a little mound."""
    banner = color_option(options, "color", (192, 40, 40, 255), where)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    ellipse(draw, w * 0.02, h * 0.86, w * 0.5, h * 0.98, (110, 150, 60, 255), width=1)
    box(draw, w * 0.14, h * 0.04, w * 0.22, h * 0.92, (140, 96, 50, 255), width=1)
    ellipse(draw, w * 0.11, h * 0.0, w * 0.25, h * 0.07, (230, 190, 60, 255), width=1)
    polygon(draw, [(w * 0.22, h * 0.08), (w * 0.95, h * 0.14), (w * 0.78, h * 0.3), (w * 0.95, h * 0.46),
                   (w * 0.22, h * 0.44)], banner, width=2)
    cx, cy, r = w * 0.52, h * 0.26, w * 0.14
    points = [(cx + math.cos(-math.pi / 2 + math.pi / 5 * i) * (r if i % 2 == 0 else r * 0.45),
               cy + math.sin(-math.pi / 2 + math.pi / 5 * i) * (r if i % 2 == 0 else r * 0.45)) for i in range(10)]
    polygon(draw, points, (255, 255, 255, 255), outline=None, width=0)
    return finish(image, width, height)


def draw_breakable(width, height, options, where):
    """A whole object of the goblin camp that a shot breaks: 0 a wooden crate with its cross
    braces, 1 a clay pot with a rim and a painted band."""
    kind = int(options.get("kind", "0"))
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    if kind == 0:
        wood = (184, 130, 70, 255)
        box(draw, w * 0.06, h * 0.1, w * 0.94, h * 0.96, wood, width=2)
        box(draw, w * 0.14, h * 0.18, w * 0.86, h * 0.88, darker(wood, 0.9), width=1)
        for a, b in (((0.16, 0.2), (0.84, 0.86)), ((0.84, 0.2), (0.16, 0.86))):
            line(draw, [(w * a[0], h * a[1]), (w * b[0], h * b[1])], darker(wood, 0.7), w * 0.08)
        for y in (0.12, 0.9):
            ellipse(draw, w * 0.08, h * (y - 0.03), w * 0.14, h * (y + 0.03), (80, 80, 80, 255), outline=None)
            ellipse(draw, w * 0.86, h * (y - 0.03), w * 0.92, h * (y + 0.03), (80, 80, 80, 255), outline=None)
    else:
        clay = (196, 104, 64, 255)
        ellipse(draw, w * 0.08, h * 0.28, w * 0.92, h * 0.98, clay, width=2)
        box(draw, w * 0.3, h * 0.1, w * 0.7, h * 0.36, clay, width=2)
        box(draw, w * 0.22, h * 0.04, w * 0.78, h * 0.14, darker(clay, 0.85), width=2, radius=w * 0.04)
        box(draw, w * 0.14, h * 0.56, w * 0.86, h * 0.64, (236, 200, 120, 255), outline=None)
        ellipse(draw, w * 0.24, h * 0.4, w * 0.36, h * 0.5, (240, 170, 130, 255), outline=None)
    return finish(image, width, height)


def draw_ledge(width, height, options, where):
    """A block of the camp's stone ledge: grey stones with mortar lines under a grass top."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    stone = (132, 128, 122, 255)
    box(draw, 0, h * 0.16, w, h, stone, width=1)
    for y0, y1, xs in ((0.16, 0.58, (0.0, 0.5, 1.0)), (0.58, 1.0, (0.0, 0.25, 0.75, 1.0))):
        for x0, x1 in zip(xs, xs[1:]):
            box(draw, w * x0 + 1, h * y0 + 1, w * x1 - 1, h * y1 - 1, darker(stone, 0.92 + 0.08 * x0),
                outline=(96, 92, 88, 255))
    box(draw, 0, 0, w, h * 0.2, (92, 160, 64, 255), outline=(60, 110, 40, 255))
    for x in (0.1, 0.3, 0.55, 0.8):
        polygon(draw, [(w * x, h * 0.2), (w * (x + 0.05), h * 0.3), (w * (x + 0.1), h * 0.2)], (92, 160, 64, 255),
                outline=None)
    return finish(image, width, height)


EDITORPLAY_RECIPES = {
    "breakable": draw_breakable,
    "ledge": draw_ledge,
    "twinkle": draw_twinkle,
    "snowflake": draw_snowflake,
    "slash": draw_slash,
    "blast": draw_blast,
    "piece": draw_piece,
    "staticon": draw_icon,
    "flag": draw_flag,
}
