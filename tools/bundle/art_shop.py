"""Drawing recipes of the shop, event and arena pages: the shop's interior and goods, keys and
tickets, the event banners and heroes of the month, the mid-month creatures, the roulette
wheel and the arenas."""

import math

from PIL import ImageFont

from art import OUTLINE, SUPER, box, canvas, darker, ellipse, finish, line, polygon
from bundlelib import fail

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
GOLD = (240, 196, 52, 255)
GOLD_DARK = (176, 128, 24, 255)
WOOD = (156, 104, 58, 255)
BARK = (110, 70, 36, 255)
RING = (222, 180, 120, 255)
GEM = (70, 200, 235, 255)
WHITE = (255, 255, 255, 255)
RED = (210, 40, 40, 255)
BLACK = (24, 22, 20, 255)


def text(draw, xy, value, size, fill, anchor="mm"):
    font = ImageFont.truetype(FONT, int(size * SUPER))
    draw.text((xy[0] * SUPER, xy[1] * SUPER), value, font=font, fill=fill, anchor=anchor,
              stroke_width=max(1, int(size * SUPER / 10)), stroke_fill=OUTLINE)


def coin(draw, cx, cy, r):
    ellipse(draw, cx - r, cy - r * 0.55, cx + r, cy + r * 0.55, GOLD, width=1)
    ellipse(draw, cx - r * 0.6, cy - r * 0.3, cx + r * 0.6, cy + r * 0.3, GOLD_DARK, outline=None)


def log_end(draw, cx, cy, r, length):
    box(draw, cx, cy - r, cx + length, cy + r, WOOD, width=1)
    line(draw, [(cx + length * 0.2, cy - r * 0.3), (cx + length * 0.8, cy - r * 0.3)], BARK, r * 0.15)
    ellipse(draw, cx - r * 0.6, cy - r, cx + r * 0.6, cy + r, RING, width=1)
    ellipse(draw, cx - r * 0.3, cy - r * 0.5, cx + r * 0.3, cy + r * 0.5, darker(RING, 0.85), outline=None)


def gem(draw, cx, cy, r, color=GEM):
    top = [(cx - r, cy - r * 0.2), (cx - r * 0.5, cy - r * 0.7), (cx + r * 0.5, cy - r * 0.7), (cx + r, cy - r * 0.2)]
    polygon(draw, top + [(cx, cy + r)], color, width=1)
    polygon(draw, [(cx - r * 0.5, cy - r * 0.7), (cx, cy - r * 0.2), (cx + r * 0.5, cy - r * 0.7)],
            (210, 245, 255, 255), width=1)
    line(draw, [(cx - r, cy - r * 0.2), (cx + r, cy - r * 0.2)], darker(color, 0.6), r * 0.06)
    line(draw, [(cx, cy - r * 0.2), (cx, cy + r)], darker(color, 0.8), r * 0.05)


def draw_goods(width, height, options, where):
    """A pile of gold coins or of logs, `size=0` small to `size=2` a chest-full."""
    kind = options.get("kind", "gold")
    size = int(options.get("size", "0"))
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    if kind == "gold":
        if size == 2:
            box(draw, w * 0.12, h * 0.45, w * 0.88, h * 0.92, WOOD, width=2, radius=w * 0.04)
            for x in (0.24, 0.76):
                box(draw, w * (x - 0.04), h * 0.45, w * (x + 0.04), h * 0.92, GOLD_DARK, width=1)
        rows = [4, 3, 2] if size == 0 else [6, 5, 4, 3] if size == 1 else [7, 6, 5, 4, 3]
        base = h * (0.55 if size == 2 else 0.86)
        r = w * 0.07
        for row, n in enumerate(rows):
            for i in range(n):
                coin(draw, w / 2 + (i - (n - 1) / 2.0) * r * 1.8, base - row * r * 0.9, r)
    elif kind == "lumber":
        rows = [3, 2] if size == 0 else [4, 3, 2] if size == 1 else [5, 4, 3, 2]
        r = h * 0.09
        for row, n in enumerate(rows):
            for i in range(n):
                log_end(draw, w * 0.22 + (i + row * 0.5) * r * 2.05, h * 0.85 - row * r * 1.8, r, w * 0.18)
    else:
        fail("%s: unknown goods '%s'" % (where, kind))
    return finish(image, width, height)


def draw_tabicon(width, height, options, where):
    """The shop's tab pictures: a house (buildings), a coin and a log (resources), a gem; and the
    single coin and log of the resource icons."""
    shape = options.get("shape", "house")
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    if shape == "house":
        box(draw, w * 0.22, h * 0.45, w * 0.78, h * 0.88, (214, 190, 150, 255), width=2)
        polygon(draw, [(w * 0.12, h * 0.48), (w * 0.5, h * 0.14), (w * 0.88, h * 0.48)], (190, 70, 50, 255), width=2)
        box(draw, w * 0.42, h * 0.62, w * 0.58, h * 0.88, BARK, width=1)
        box(draw, w * 0.28, h * 0.55, w * 0.38, h * 0.65, (140, 200, 240, 255), width=1)
    elif shape == "trade":
        log_end(draw, w * 0.2, h * 0.68, h * 0.14, w * 0.45)
        coin(draw, w * 0.62, h * 0.42, w * 0.22)
    elif shape == "gem":
        gem(draw, w / 2, h * 0.52, w * 0.36)
    elif shape == "coin":
        # A single coin face-on: rim, inner face and a stamped bar.
        ellipse(draw, w * 0.1, h * 0.1, w * 0.9, h * 0.9, GOLD, width=2)
        ellipse(draw, w * 0.24, h * 0.24, w * 0.76, h * 0.76, GOLD_DARK, width=1)
        box(draw, w * 0.44, h * 0.34, w * 0.56, h * 0.66, GOLD, width=1)
    elif shape == "log":
        log_end(draw, w * 0.3, h * 0.5, h * 0.26, w * 0.55)
    else:
        fail("%s: unknown tab '%s'" % (where, shape))
    return finish(image, width, height)


def draw_shopscene(width, height, options, where):
    """The shop's interior: plank wall, shelves of goods, a lantern and the counter."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    for i in range(10):
        shade = (120 + (i % 2) * 10, 82 + (i % 2) * 8, 50, 255)
        box(draw, w * i / 10.0, 0, w * (i + 1) / 10.0, h, shade, outline=darker(shade, 0.7), width=1)
    for y in (0.3, 0.55):
        box(draw, w * 0.05, h * y, w * 0.95, h * (y + 0.03), BARK, width=1)
        for i in range(9):
            x = w * (0.1 + 0.1 * i)
            if i % 3 == 0:
                ellipse(draw, x - 8, h * y - 22, x + 8, h * y, (90, 160, 90, 255), width=1)
                box(draw, x - 3, h * y - 28, x + 3, h * y - 20, (200, 180, 140, 255), width=1)
            elif i % 3 == 1:
                box(draw, x - 10, h * y - 18, x + 10, h * y, WOOD, width=1)
                line(draw, [(x - 10, h * y - 9), (x + 10, h * y - 9)], BARK, 2)
            else:
                coin(draw, x, h * y - 6, 8)
                coin(draw, x + 4, h * y - 12, 8)
    lantern(draw, w * 0.85, h * 0.1, h * 0.12)
    box(draw, 0, h * 0.78, w, h, (92, 58, 32, 255), width=2)
    box(draw, 0, h * 0.76, w, h * 0.8, (150, 100, 60, 255), width=1)
    return finish(image, width, height)


def lantern(draw, cx, top, size):
    """An oil lantern hanging from its cord: a metal cap and ring, glass panes round a flame, and a
    foot."""
    metal, dark = (70, 62, 56, 255), (40, 34, 30, 255)
    line(draw, [(cx, 0), (cx, top - size * 0.18)], BLACK, 2)
    ellipse(draw, cx - size * 0.12, top - size * 0.24, cx + size * 0.12, top - size * 0.02, None, width=2)
    polygon(draw, [(cx - size * 0.16, top), (cx + size * 0.16, top), (cx + size * 0.34, top + size * 0.2),
                   (cx - size * 0.34, top + size * 0.2)], metal, width=1)
    box(draw, cx - size * 0.3, top + size * 0.2, cx + size * 0.3, top + size * 1.0, (255, 236, 170, 255),
        outline=dark, width=2)
    for x in (-0.1, 0.1):
        line(draw, [(cx + size * x, top + size * 0.2), (cx + size * x, top + size * 1.0)], dark, 1)
    polygon(draw, [(cx, top + size * 0.4), (cx + size * 0.1, top + size * 0.68), (cx, top + size * 0.8),
                   (cx - size * 0.1, top + size * 0.68)], (250, 140, 40, 255), width=1)
    box(draw, cx - size * 0.38, top + size * 1.0, cx + size * 0.38, top + size * 1.12, metal, outline=dark, width=1)


def draw_calendar(width, height, options, where):
    """A wall calendar with its rings and a marked day."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    box(draw, w * 0.12, h * 0.18, w * 0.88, h * 0.9, WHITE, width=2, radius=w * 0.06)
    box(draw, w * 0.12, h * 0.18, w * 0.88, h * 0.38, RED, width=2, radius=w * 0.06)
    for x in (0.32, 0.68):
        box(draw, w * (x - 0.03), h * 0.1, w * (x + 0.03), h * 0.26, (120, 120, 130, 255), width=1)
    for r in range(3):
        for c in range(4):
            x, y = w * (0.22 + c * 0.18), h * (0.5 + r * 0.13)
            fill = RED if (r, c) == (1, 2) else (90, 90, 100, 255)
            box(draw, x - w * 0.05, y - h * 0.04, x + w * 0.05, y + h * 0.04, fill, outline=None)
    return finish(image, width, height)


def draw_ribbon(width, height, options, where):
    """A red ribbon banner with folded ends and a golden star at each end of its face, which
    leaves the middle to the title written on it."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    for side in (0, 1):
        x0, x1 = (0, w * 0.16) if side == 0 else (w * 0.84, w)
        polygon(draw, [(x0, h * 0.3), (x1, h * 0.3), (x1, h * 0.95), (x0, h * 0.95),
                       ((x0 + x1) / 2 + (w * 0.05 if side == 0 else -w * 0.05), h * 0.62)], darker(RED, 0.7), width=2)
    box(draw, w * 0.1, h * 0.1, w * 0.9, h * 0.8, RED, width=2, radius=h * 0.1)
    for x in (0.16, 0.84):
        star(draw, w * x, h * 0.45, h * 0.22, GOLD)
    return finish(image, width, height)


def star(draw, cx, cy, r, fill):
    points = []
    for i in range(10):
        a = -math.pi / 2 + math.pi * i / 5
        rr = r if i % 2 == 0 else r * 0.45
        points.append((cx + math.cos(a) * rr, cy + math.sin(a) * rr))
    polygon(draw, points, fill, width=1)


def draw_flake(width, height, options, where):
    """A snowflake of six branched arms, or `kind=leaf` an autumn leaf."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    cx, cy = w / 2, h / 2
    if options.get("kind", "snow") == "leaf":
        pts = []
        for i in range(24):
            a = math.pi * 2 * i / 24
            r = w * (0.42 if i % 4 == 0 else 0.3)
            pts.append((cx + math.cos(a) * r, cy + math.sin(a) * r * 0.8))
        polygon(draw, pts, (214, 110, 40, 255), width=1)
        line(draw, [(cx - w * 0.35, cy + h * 0.3), (cx + w * 0.3, cy - h * 0.25)], (130, 60, 20, 255), w * 0.04)
        return finish(image, width, height)
    for i in range(6):
        a = math.pi * i / 3
        ex, ey = cx + math.cos(a) * w * 0.45, cy + math.sin(a) * h * 0.45
        line(draw, [(cx, cy), (ex, ey)], (230, 245, 255, 255), w * 0.06)
        for t in (0.5, 0.75):
            bx, by = cx + math.cos(a) * w * 0.45 * t, cy + math.sin(a) * h * 0.45 * t
            for d in (-0.6, 0.6):
                line(draw, [(bx, by), (bx + math.cos(a + d) * w * 0.12, by + math.sin(a + d) * h * 0.12)],
                     (230, 245, 255, 255), w * 0.04)
    return finish(image, width, height)


def eye(draw, x, y, r):
    ellipse(draw, x - r, y - r, x + r, y + r, WHITE, width=1)
    ellipse(draw, x - r * 0.5, y - r * 0.4, x + r * 0.5, y + r * 0.6, BLACK, outline=None)


def head(draw, cx, cy, r, fill):
    ellipse(draw, cx - r, cy - r, cx + r, cy + r, fill, width=2)


def creature(draw, kind, cx, cy, s):
    """One of the event creatures drawn around (cx, cy), about 2s across."""
    if kind == "rudolph":
        for d in (-1, 1):
            line(draw, [(cx + d * s * 0.3, cy - s * 0.6), (cx + d * s * 0.6, cy - s * 1.0), (cx + d * s * 0.8, cy - s * 0.9)],
                 BARK, s * 0.1)
            line(draw, [(cx + d * s * 0.5, cy - s * 0.85), (cx + d * s * 0.45, cy - s * 1.05)], BARK, s * 0.08)
        head(draw, cx, cy, s * 0.6, (150, 96, 56, 255))
        ellipse(draw, cx - s * 0.35, cy + s * 0.05, cx + s * 0.35, cy + s * 0.55, (210, 170, 120, 255), width=1)
        eye(draw, cx - s * 0.22, cy - s * 0.15, s * 0.1)
        eye(draw, cx + s * 0.22, cy - s * 0.15, s * 0.1)
        ellipse(draw, cx - s * 0.14, cy + s * 0.2, cx + s * 0.14, cy + s * 0.45, RED, width=1)
    elif kind in ("santadog", "kerberos"):
        heads = [(0, 0)] if kind == "santadog" else [(-0.55, 0.15), (0.55, 0.15), (0, -0.1)]
        fur = (200, 150, 90, 255) if kind == "santadog" else (70, 60, 70, 255)
        for hx, hy in heads:
            x, y = cx + hx * s, cy + hy * s
            r = s * (0.5 if kind == "santadog" else 0.38)
            for d in (-1, 1):
                ellipse(draw, x + d * r * 0.7 - r * 0.3, y - r * 0.4, x + d * r * 0.7 + r * 0.3, y + r * 0.6, darker(fur, 0.7), width=1)
            head(draw, x, y, r, fur)
            eye(draw, x - r * 0.35, y - r * 0.15, r * 0.16)
            eye(draw, x + r * 0.35, y - r * 0.15, r * 0.16)
            ellipse(draw, x - r * 0.2, y + r * 0.2, x + r * 0.2, y + r * 0.45, BLACK, outline=None)
            if kind == "kerberos":
                polygon(draw, [(x - r * 0.2, y + r * 0.5), (x, y + r * 0.8), (x + r * 0.2, y + r * 0.5)], WHITE, width=1)
        if kind == "santadog":
            polygon(draw, [(cx - s * 0.5, cy - s * 0.3), (cx + s * 0.5, cy - s * 0.3), (cx + s * 0.7, cy - s * 0.9)], RED, width=1)
            box(draw, cx - s * 0.55, cy - s * 0.4, cx + s * 0.55, cy - s * 0.25, WHITE, width=1, radius=s * 0.06)
            ellipse(draw, cx + s * 0.6, cy - s * 1.0, cx + s * 0.8, cy - s * 0.8, WHITE, width=1)
    elif kind == "penguin":
        ellipse(draw, cx - s * 0.55, cy - s * 0.8, cx + s * 0.55, cy + s * 0.9, BLACK, width=2)
        ellipse(draw, cx - s * 0.38, cy - s * 0.35, cx + s * 0.38, cy + s * 0.85, WHITE, outline=None)
        eye(draw, cx - s * 0.18, cy - s * 0.45, s * 0.1)
        eye(draw, cx + s * 0.18, cy - s * 0.45, s * 0.1)
        polygon(draw, [(cx - s * 0.12, cy - s * 0.28), (cx + s * 0.12, cy - s * 0.28), (cx, cy - s * 0.1)], (240, 160, 40, 255), width=1)
        for d in (-1, 1):
            ellipse(draw, cx + d * s * 0.3 - s * 0.15, cy + s * 0.8, cx + d * s * 0.3 + s * 0.15, cy + s * 0.95, (240, 160, 40, 255), width=1)
    elif kind == "catinboots":
        for d in (-1, 1):
            polygon(draw, [(cx + d * s * 0.5, cy - s * 0.2), (cx + d * s * 0.45, cy - s * 0.85), (cx + d * s * 0.1, cy - s * 0.45)],
                    (240, 150, 60, 255), width=2)
            box(draw, cx + d * s * 0.3 - s * 0.18, cy + s * 0.5, cx + d * s * 0.3 + s * 0.18, cy + s * 0.95, BARK, width=1, radius=s * 0.05)
        head(draw, cx, cy - s * 0.05, s * 0.55, (240, 150, 60, 255))
        eye(draw, cx - s * 0.22, cy - s * 0.15, s * 0.12)
        eye(draw, cx + s * 0.22, cy - s * 0.15, s * 0.12)
        for d in (-1, 1):
            line(draw, [(cx + d * s * 0.15, cy + s * 0.1), (cx + d * s * 0.6, cy + s * 0.05)], BLACK, s * 0.03)
        polygon(draw, [(cx - s * 0.7, cy - s * 0.55), (cx + s * 0.7, cy - s * 0.55), (cx, cy - s * 0.9)], (80, 50, 120, 255), width=1)
    elif kind == "mole":
        ellipse(draw, cx - s * 0.9, cy + s * 0.5, cx + s * 0.9, cy + s * 0.95, (120, 80, 40, 255), width=1)
        ellipse(draw, cx - s * 0.55, cy - s * 0.5, cx + s * 0.55, cy + s * 0.75, (90, 80, 90, 255), width=2)
        ellipse(draw, cx - s * 0.15, cy - s * 0.05, cx + s * 0.15, cy + s * 0.2, (240, 150, 160, 255), width=1)
        for d in (-1, 1):
            line(draw, [(cx + d * s * 0.25, cy - s * 0.2), (cx + d * s * 0.12, cy - s * 0.25)], BLACK, s * 0.06)
            ellipse(draw, cx + d * s * 0.5 - s * 0.18, cy + s * 0.3, cx + d * s * 0.5 + s * 0.18, cy + s * 0.55, (240, 180, 180, 255), width=1)
    elif kind == "toymouse":
        ellipse(draw, cx - s * 0.75, cy - s * 0.2, cx + s * 0.55, cy + s * 0.7, (170, 170, 185, 255), width=2)
        ellipse(draw, cx + s * 0.1, cy - s * 0.6, cx + s * 0.5, cy - s * 0.2, (170, 170, 185, 255), width=1)
        eye(draw, cx + s * 0.4, cy + s * 0.05, s * 0.09)
        ellipse(draw, cx + s * 0.5, cy + s * 0.2, cx + s * 0.65, cy + s * 0.35, (240, 130, 150, 255), width=1)
        line(draw, [(cx - s * 0.75, cy + s * 0.3), (cx - s * 0.95, cy + s * 0.1), (cx - s * 0.8, cy - s * 0.1)], BLACK, s * 0.05)
        line(draw, [(cx - s * 0.1, cy - s * 0.2), (cx - s * 0.1, cy - s * 0.55)], GOLD_DARK, s * 0.07)
        ellipse(draw, cx - s * 0.35, cy - s * 0.75, cx + s * 0.15, cy - s * 0.5, GOLD, width=1)
    elif kind == "batmonster":
        for d in (-1, 1):
            polygon(draw, [(cx + d * s * 0.3, cy - s * 0.2), (cx + d * s * 1.0, cy - s * 0.6), (cx + d * s * 0.85, cy + s * 0.1),
                           (cx + d * s * 0.6, cy), (cx + d * s * 0.45, cy + s * 0.3)], (80, 50, 100, 255), width=2)
        head(draw, cx, cy, s * 0.42, (110, 70, 140, 255))
        for d in (-1, 1):
            polygon(draw, [(cx + d * s * 0.15, cy - s * 0.35), (cx + d * s * 0.35, cy - s * 0.75), (cx + d * s * 0.38, cy - s * 0.25)], (110, 70, 140, 255), width=1)
            ellipse(draw, cx + d * s * 0.16 - s * 0.08, cy - s * 0.12, cx + d * s * 0.16 + s * 0.08, cy + s * 0.04, (250, 220, 60, 255), outline=None)
        polygon(draw, [(cx - s * 0.12, cy + s * 0.18), (cx - s * 0.06, cy + s * 0.34), (cx, cy + s * 0.18)], WHITE, width=1)
    elif kind == "parasite":
        for i in range(5):
            x = cx - s * 0.7 + i * s * 0.32
            y = cy + math.sin(i * 1.2) * s * 0.15
            ellipse(draw, x - s * 0.26, y - s * 0.26, x + s * 0.26, y + s * 0.26, (150, 200, 90, 255), width=2)
        eye(draw, cx + s * 0.6, cy - s * 0.05, s * 0.1)
        for d in (-1, 1):
            line(draw, [(cx + s * 0.62, cy - s * 0.2), (cx + s * 0.62 + d * s * 0.2, cy - s * 0.55)], (100, 150, 60, 255), s * 0.05)
    elif kind in ("babymino", "mino"):
        fur = (160, 100, 60, 255)
        for d in (-1, 1):
            polygon(draw, [(cx + d * s * 0.35, cy - s * 0.35), (cx + d * s * 0.85, cy - s * 0.7), (cx + d * s * 0.5, cy - s * 0.2)],
                    (240, 230, 200, 255), width=2)
        head(draw, cx, cy, s * (0.5 if kind == "babymino" else 0.6), fur)
        ellipse(draw, cx - s * 0.3, cy + s * 0.1, cx + s * 0.3, cy + s * 0.5, (230, 170, 140, 255), width=1)
        eye(draw, cx - s * 0.2, cy - s * 0.15, s * 0.1)
        eye(draw, cx + s * 0.2, cy - s * 0.15, s * 0.1)
        ellipse(draw, cx - s * 0.1, cy + s * 0.35, cx + s * 0.1, cy + s * 0.55, GOLD, width=1)
    elif kind == "chunja":
        box(draw, cx - s * 0.45, cy + s * 0.1, cx + s * 0.45, cy + s * 0.95, (70, 110, 170, 255), width=2, radius=s * 0.1)
        head(draw, cx, cy - s * 0.2, s * 0.4, (240, 200, 165, 255))
        eye(draw, cx - s * 0.15, cy - s * 0.25, s * 0.07)
        eye(draw, cx + s * 0.15, cy - s * 0.25, s * 0.07)
        box(draw, cx - s * 0.55, cy - s * 0.6, cx + s * 0.55, cy - s * 0.5, BLACK, width=1, radius=s * 0.04)
        box(draw, cx - s * 0.25, cy - s * 0.9, cx + s * 0.25, cy - s * 0.55, BLACK, width=1)
        box(draw, cx + s * 0.35, cy + s * 0.2, cx + s * 0.75, cy + s * 0.7, (240, 230, 200, 255), width=1)
    elif kind == "golem":
        stone = (140, 136, 126, 255)
        box(draw, cx - s * 0.55, cy - s * 0.2, cx + s * 0.55, cy + s * 0.6, stone, width=2, radius=s * 0.1)
        box(draw, cx - s * 0.3, cy - s * 0.7, cx + s * 0.3, cy - s * 0.2, stone, width=2, radius=s * 0.08)
        for d in (-1, 1):
            box(draw, cx + d * s * 0.6 - s * 0.15, cy - s * 0.15, cx + d * s * 0.6 + s * 0.15, cy + s * 0.5, darker(stone, 0.85), width=2)
            box(draw, cx + d * s * 0.3 - s * 0.14, cy + s * 0.6, cx + d * s * 0.3 + s * 0.14, cy + s * 0.95, darker(stone, 0.85), width=2)
            ellipse(draw, cx + d * s * 0.12 - s * 0.06, cy - s * 0.52, cx + d * s * 0.12 + s * 0.06, cy - s * 0.4, (120, 220, 250, 255), outline=None)
        line(draw, [(cx - s * 0.2, cy), (cx, cy + s * 0.2), (cx + s * 0.15, cy + s * 0.05)], darker(stone, 0.6), s * 0.04)
    else:
        return False
    return True


def hero_motif(draw, hero, cx, cy, s):
    """The sign of a monthly hero, drawn around (cx, cy)."""
    if hero == "salamander":
        polygon(draw, [(cx, cy - s), (cx + s * 0.55, cy - s * 0.1), (cx + s * 0.4, cy + s * 0.7), (cx - s * 0.4, cy + s * 0.7),
                       (cx - s * 0.55, cy - s * 0.1)], (240, 110, 30, 255), width=2)
        polygon(draw, [(cx, cy - s * 0.4), (cx + s * 0.3, cy + s * 0.2), (cx, cy + s * 0.6), (cx - s * 0.3, cy + s * 0.2)],
                (255, 220, 80, 255), width=1)
    elif hero == "undine":
        polygon(draw, [(cx, cy - s), (cx + s * 0.6, cy + s * 0.2), (cx - s * 0.6, cy + s * 0.2)], (70, 150, 230, 255), width=2)
        ellipse(draw, cx - s * 0.6, cy - s * 0.25, cx + s * 0.6, cy + s * 0.85, (70, 150, 230, 255), width=2)
        ellipse(draw, cx - s * 0.3, cy + s * 0.05, cx - s * 0.05, cy + s * 0.4, (200, 235, 255, 255), outline=None)
    elif hero in ("lady werewolf", "lady bear", "lady lion"):
        fur = {"lady werewolf": (120, 120, 130, 255), "lady bear": (130, 84, 46, 255), "lady lion": (230, 170, 70, 255)}[hero]
        if hero == "lady lion":
            ellipse(draw, cx - s * 0.95, cy - s * 0.9, cx + s * 0.95, cy + s * 0.9, (180, 100, 40, 255), width=2)
        for d in (-1, 1):
            if hero == "lady werewolf":
                polygon(draw, [(cx + d * s * 0.2, cy - s * 0.45), (cx + d * s * 0.55, cy - s * 1.0), (cx + d * s * 0.65, cy - s * 0.3)], fur, width=2)
            else:
                ellipse(draw, cx + d * s * 0.5 - s * 0.22, cy - s * 0.75, cx + d * s * 0.5 + s * 0.22, cy - s * 0.3, fur, width=2)
        head(draw, cx, cy, s * 0.65, fur)
        eye(draw, cx - s * 0.25, cy - s * 0.12, s * 0.12)
        eye(draw, cx + s * 0.25, cy - s * 0.12, s * 0.12)
        ellipse(draw, cx - s * 0.12, cy + s * 0.12, cx + s * 0.12, cy + s * 0.3, BLACK, outline=None)
        polygon(draw, [(cx - s * 0.35, cy - s * 0.6), (cx, cy - s * 0.85), (cx + s * 0.35, cy - s * 0.6), (cx, cy - s * 0.7)], (240, 100, 170, 255), width=1)
    elif hero == "savagearcher":
        line(draw, [(cx - s * 0.2, cy - s), (cx + s * 0.4, cy), (cx - s * 0.2, cy + s)], BARK, s * 0.12)
        line(draw, [(cx - s * 0.2, cy - s), (cx - s * 0.2, cy + s)], (240, 240, 230, 255), s * 0.03)
        line(draw, [(cx - s * 0.8, cy), (cx + s * 0.8, cy)], (90, 60, 30, 255), s * 0.06)
        polygon(draw, [(cx + s * 0.8, cy - s * 0.12), (cx + s * 1.0, cy), (cx + s * 0.8, cy + s * 0.12)], (180, 180, 190, 255), width=1)
    elif hero == "memeat":
        line(draw, [(cx - s * 0.8, cy + s * 0.6), (cx + s * 0.8, cy - s * 0.6)], (240, 235, 220, 255), s * 0.2)
        ellipse(draw, cx - s * 0.55, cy - s * 0.5, cx + s * 0.55, cy + s * 0.5, (170, 70, 50, 255), width=2)
        ellipse(draw, cx - s * 0.3, cy - s * 0.3, cx + s * 0.1, cy, (220, 120, 100, 255), outline=None)
    elif hero == "watermelon":
        polygon(draw, [(cx - s, cy - s * 0.3)] + [(cx + math.cos(a) * s, cy - s * 0.3 + math.sin(a) * s)
                                                  for a in [math.pi * i / 12 for i in range(13)]], (60, 150, 60, 255), width=2)
        polygon(draw, [(cx - s * 0.85, cy - s * 0.3)] + [(cx + math.cos(a) * s * 0.85, cy - s * 0.3 + math.sin(a) * s * 0.85)
                                                         for a in [math.pi * i / 12 for i in range(13)]], (230, 60, 70, 255), outline=None)
        for i in range(5):
            a = math.pi * (0.2 + 0.15 * i)
            x, y = cx + math.cos(a) * s * 0.5, cy - s * 0.3 + math.sin(a) * s * 0.5
            ellipse(draw, x - s * 0.05, y - s * 0.08, x + s * 0.05, y + s * 0.08, BLACK, outline=None)
    elif hero == "mino":
        creature(draw, "mino", cx, cy, s)
    elif hero == "lamia":
        pts = [(cx - s * 0.9 + i * s * 0.15, cy + math.sin(i * 0.9) * s * 0.35) for i in range(13)]
        line(draw, pts, (60, 130, 70, 255), s * 0.32)
        line(draw, pts, (120, 190, 90, 255), s * 0.18)
        head(draw, cx + s * 0.95, cy + math.sin(12 * 0.9) * s * 0.35, s * 0.25, (60, 130, 70, 255))
    elif hero == "ent":
        box(draw, cx - s * 0.18, cy, cx + s * 0.18, cy + s, BARK, width=2)
        for dx, dy, r in ((0, -0.45, 0.6), (-0.45, -0.1, 0.45), (0.45, -0.1, 0.45)):
            ellipse(draw, cx + dx * s - r * s, cy + dy * s - r * s, cx + dx * s + r * s, cy + dy * s + r * s, (70, 150, 60, 255), width=2)
        eye(draw, cx - s * 0.08, cy + s * 0.3, s * 0.06)
        eye(draw, cx + s * 0.08, cy + s * 0.3, s * 0.06)
    elif hero == "santa":
        polygon(draw, [(cx - s * 0.7, cy), (cx + s * 0.6, cy), (cx + s * 0.5, cy - s * 0.9)], RED, width=2)
        box(draw, cx - s * 0.8, cy - s * 0.1, cx + s * 0.8, cy + s * 0.15, WHITE, width=2, radius=s * 0.1)
        ellipse(draw, cx + s * 0.35, cy - s * 1.05, cx + s * 0.65, cy - s * 0.75, WHITE, width=1)
        head(draw, cx, cy + s * 0.45, s * 0.35, (240, 200, 165, 255))
        ellipse(draw, cx - s * 0.45, cy + s * 0.5, cx + s * 0.45, cy + s * 1.0, WHITE, width=1)
    elif not creature(draw, hero, cx, cy, s):
        return False
    return True


THEMES = {
    "salamander": ((250, 150, 60), (150, 40, 20)), "undine": ((140, 210, 250), (30, 80, 160)),
    "lady werewolf": ((170, 160, 200), (50, 40, 80)), "lady bear": ((220, 180, 120), (100, 60, 30)),
    "lady lion": ((250, 210, 110), (170, 90, 30)), "savagearcher": ((170, 210, 120), (50, 90, 40)),
    "memeat": ((250, 190, 160), (140, 60, 50)), "watermelon": ((180, 240, 150), (40, 120, 60)),
    "mino": ((230, 180, 140), (110, 60, 40)), "lamia": ((160, 220, 170), (30, 90, 70)),
    "ent": ((190, 220, 120), (60, 100, 40)), "santa": ((230, 240, 255), (160, 30, 40)),
    "rudolph": ((200, 230, 255), (60, 90, 150)),
}


def draw_banner(width, height, options, where):
    """An event banner: its season's sky in a framed strip with the hero's sign at the left."""
    hero = options.get("hero", "salamander").replace("_", " ")
    if hero not in THEMES:
        fail("%s: unknown banner hero '%s'" % (where, hero))
    light, deep = THEMES[hero]
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    for i in range(24):
        t = i / 23.0
        c = tuple(int(light[k] * (1 - t) + deep[k] * t) for k in range(3)) + (255,)
        box(draw, 0, h * i / 24.0, w, h * (i + 1) / 24.0 + 1, c, outline=None)
    for i in range(7):
        x = w * (0.35 + 0.1 * i)
        ellipse(draw, x - 3, h * (0.2 + 0.1 * (i % 3)) - 3, x + 3, h * (0.2 + 0.1 * (i % 3)) + 3, (255, 255, 255, 160), outline=None)
    polygon(draw, [(0, h), (w * 0.3, h * 0.72), (w * 0.6, h * 0.85), (w, h * 0.7), (w, h)], darker(deep + (255,), 0.8), outline=None)
    ellipse(draw, w * 0.04, h * 0.08, w * 0.04 + h * 0.84, h * 0.92, (255, 255, 255, 90), outline=None)
    if not hero_motif(draw, hero, w * 0.04 + h * 0.42, h * 0.5, h * 0.34):
        fail("%s: no sign for '%s'" % (where, hero))
    box(draw, 1, 1, w - 1, h - 1, None, outline=GOLD, width=3, radius=h * 0.08)
    return finish(image, width, height)


def draw_critter(width, height, options, where):
    """A mid-month creature alone, for the event's decorations."""
    kind = options.get("kind", "rudolph")
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    if not creature(draw, kind, w / 2, h * 0.52, min(w, h) * 0.42):
        fail("%s: unknown creature '%s'" % (where, kind))
    return finish(image, width, height)


# The wheel's prizes by the wheel angle under the pointer, as the roulette pays them.
WHEEL = [(12.5, 66, "lumber", "100"), (66, 115.5, "gold", "50"), (115.5, 136.5, "hero", ""),
         (136.5, 192.5, "gem", "5"), (192.5, 263.5, "lumber", "50"), (263.5, 286.5, "hero", ""),
         (286.5, 339, "gold", "100"), (339, 372.5, "gem", "10")]
WHEEL_COLOURS = {"lumber": (120, 180, 80, 255), "gold": (250, 200, 70, 255), "hero": (220, 60, 60, 255), "gem": (80, 170, 230, 255)}


def draw_wheel(width, height, options, where):
    """The roulette wheel: a segment per prize, so that the wheel turned by an angle a shows
    under its top pointer the prize the roulette pays for a."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    cx, cy, r = w / 2, h / 2, min(w, h) * 0.47
    s = SUPER
    ellipse(draw, cx - r - 4, cy - r - 4, cx + r + 4, cy + r + 4, (120, 70, 30, 255), width=3)
    for lo, hi, kind, amount in WHEEL:
        # A point at angle t (clockwise from the top) is under the pointer once the wheel is
        # turned by 360 - t; in the picture's own angles (from 3 o'clock) t is at t - 90.
        start, end = 270 - hi, 270 - lo
        draw.pieslice([(cx - r) * s, (cy - r) * s, (cx + r) * s, (cy + r) * s], start, end,
                      fill=WHEEL_COLOURS[kind], outline=OUTLINE, width=2 * s)
        mid = math.radians((start + end) / 2.0)
        ix, iy = cx + math.cos(mid) * r * 0.62, cy + math.sin(mid) * r * 0.62
        if kind == "gold":
            coin(draw, ix, iy, r * 0.1)
        elif kind == "lumber":
            log_end(draw, ix - r * 0.08, iy, r * 0.07, r * 0.16)
        elif kind == "gem":
            gem(draw, ix, iy, r * 0.09, (200, 240, 255, 255))
        else:
            star(draw, ix, iy, r * 0.12, GOLD)
        if amount:
            tx, ty = cx + math.cos(mid) * r * 0.85, cy + math.sin(mid) * r * 0.85
            text(draw, (tx, ty), amount, r * 0.1, WHITE)
    ellipse(draw, cx - r * 0.14, cy - r * 0.14, cx + r * 0.14, cy + r * 0.14, GOLD, width=2)
    return finish(image, width, height)


def draw_pointer(width, height, options, where):
    """The wheel's pointer: a golden arrow pointing down."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    polygon(draw, [(w * 0.1, h * 0.05), (w * 0.9, h * 0.05), (w * 0.5, h * 0.95)], GOLD, width=2)
    ellipse(draw, w * 0.38, h * 0.15, w * 0.62, h * 0.35, RED, width=1)
    return finish(image, width, height)


def draw_arena(width, height, options, where):
    """An arena seen from its sand: arches of the stands, banners and the sand floor; `size=12`
    a larger, blue-bannered one."""
    big = options.get("size", "6") == "12"
    flag = (70, 100, 200, 255) if big else (200, 70, 50, 255)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    box(draw, 0, 0, w, h * 0.55, (150, 190, 230, 255), outline=None)
    box(draw, 0, h * 0.18, w, h * 0.62, (200, 170, 130, 255), width=2)
    arches = 8 if big else 6
    for i in range(arches):
        x = w * (i + 0.5) / arches
        box(draw, x - w * 0.035, h * 0.3, x + w * 0.035, h * 0.58, (90, 70, 50, 255), outline=None)
        ellipse(draw, x - w * 0.035, h * 0.26, x + w * 0.035, h * 0.34, (90, 70, 50, 255), outline=None)
    for i in range(0, arches, 2):
        x = w * (i + 0.5) / arches
        line(draw, [(x, h * 0.02), (x, h * 0.18)], BARK, 2)
        polygon(draw, [(x, h * 0.02), (x + w * 0.06, h * 0.06), (x, h * 0.1)], flag, width=1)
    box(draw, 0, h * 0.62, w, h, (230, 200, 140, 255), width=2)
    for i in range(12):
        x, y = w * ((i * 37) % 100) / 100.0, h * (0.7 + 0.025 * (i % 10))
        ellipse(draw, x - 2, y - 1, x + 2, y + 1, (200, 170, 110, 255), outline=None)
    box(draw, 1, 1, w - 1, h - 1, None, outline=GOLD, width=3, radius=h * 0.05)
    return finish(image, width, height)


def draw_versus(width, height, options, where):
    """A "VS" badge."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    box(draw, w * 0.05, h * 0.08, w * 0.95, h * 0.92, RED, width=2, radius=h * 0.3)
    text(draw, (w / 2, h / 2), "VS", h * 0.5, GOLD)
    return finish(image, width, height)


def draw_worker(width, height, options, where):
    """A worker carrying a plank over his shoulder, busy."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    cx = w / 2
    for d in (-1, 1):
        line(draw, [(cx + d * w * 0.1, h * 0.65), (cx + d * w * 0.14, h * 0.95)], (60, 60, 90, 255), w * 0.1)
    box(draw, cx - w * 0.2, h * 0.35, cx + w * 0.2, h * 0.68, (80, 120, 200, 255), width=2, radius=w * 0.06)
    head(draw, cx, h * 0.25, w * 0.14, (240, 196, 160, 255))
    box(draw, cx - w * 0.17, h * 0.1, cx + w * 0.17, h * 0.17, (240, 200, 60, 255), width=1, radius=w * 0.04)
    box(draw, w * 0.02, h * 0.3, w * 0.98, h * 0.36, WOOD, width=1)
    for d in (-1, 1):
        ellipse(draw, cx + d * w * 0.05 - 2, h * 0.24 - 2, cx + d * w * 0.05 + 2, h * 0.24 + 2, BLACK, outline=None)
    return finish(image, width, height)


SHOP_RECIPES = {
    "goods": draw_goods,
    "tabicon": draw_tabicon,
    "shopscene": draw_shopscene,
    "calendar": draw_calendar,
    "eventRibbon": draw_ribbon,
    "flake": draw_flake,
    "banner": draw_banner,
    "critter": draw_critter,
    "wheel": draw_wheel,
    "pointer": draw_pointer,
    "arena": draw_arena,
    "versus": draw_versus,
    "worker": draw_worker,
}
