"""Drawing recipes of the menus' art: badges with pictograms, faces, chests, planks, boards,
light rays, the game's logo and the studio's mascot."""

import math
import os

from PIL import Image, ImageDraw, ImageFont

from art import OUTLINE, SUPER, box, canvas, color_option, darker, ellipse, finish, line, polygon, radial
from bundlelib import fail

WOOD = (156, 104, 58, 255)
GOLD = (236, 190, 60, 255)
IRON = (92, 92, 104, 255)
LOGO_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def arc(draw, bounds, start, end, fill, width):
    s = SUPER
    draw.arc([c * s for c in bounds], start, end, fill=fill, width=int(width * s))


def pictogram(draw, shape, w, h, ink, where):
    """One pictogram drawn in the box (0, 0)-(w, h), in the ink colour."""
    t = w * 0.08
    cx, cy = w / 2.0, h / 2.0
    if shape == "gear":
        teeth = []
        for i in range(16):
            a = math.pi * 2 * i / 16
            r = w * (0.36 if i % 2 == 0 else 0.27)
            teeth.append((cx + math.cos(a) * r, cy + math.sin(a) * r))
        polygon(draw, teeth, ink, outline=None, width=0)
        ellipse(draw, cx - w * 0.1, cy - h * 0.1, cx + w * 0.1, cy + h * 0.1, (255, 255, 255, 255), outline=None, width=0)
    elif shape == "letter":
        box(draw, w * 0.2, h * 0.3, w * 0.8, h * 0.72, (255, 255, 255, 255), outline=ink, width=max(1, int(t / 2)))
        line(draw, [(w * 0.22, h * 0.32), (cx, h * 0.52), (w * 0.78, h * 0.32)], ink, t * 0.6)
    elif shape == "globe":
        ellipse(draw, w * 0.2, h * 0.2, w * 0.8, h * 0.8, (90, 160, 230, 255), outline=ink, width=max(1, int(t / 2)))
        polygon(draw, [(w * 0.35, h * 0.3), (w * 0.5, h * 0.28), (w * 0.52, h * 0.45), (w * 0.38, h * 0.55)],
                (90, 170, 80, 255), outline=None, width=0)
        polygon(draw, [(w * 0.58, h * 0.5), (w * 0.72, h * 0.48), (w * 0.66, h * 0.7)], (90, 170, 80, 255),
                outline=None, width=0)
    elif shape == "bubble":
        ellipse(draw, w * 0.18, h * 0.22, w * 0.82, h * 0.66, (255, 255, 255, 255), outline=ink, width=max(1, int(t / 2)))
        polygon(draw, [(w * 0.3, h * 0.6), (w * 0.24, h * 0.8), (w * 0.45, h * 0.64)], (255, 255, 255, 255), outline=ink,
                width=max(1, int(t / 3)))
        for x in (0.36, 0.5, 0.64):
            ellipse(draw, w * (x - 0.04), h * 0.4, w * (x + 0.04), h * 0.48, ink, outline=None, width=0)
    elif shape == "people":
        for x, s in ((0.36, 0.9), (0.64, 0.9), (0.5, 1.1)):
            ellipse(draw, w * (x - 0.08 * s), h * (0.3 - 0.02 * s), w * (x + 0.08 * s), h * (0.3 + 0.14 * s), ink,
                    outline=None, width=0)
            ellipse(draw, w * (x - 0.15 * s), h * 0.5, w * (x + 0.15 * s), h * (0.5 + 0.36 * s), ink, outline=None,
                    width=0)
    elif shape == "play":
        box(draw, w * 0.16, h * 0.26, w * 0.84, h * 0.74, (220, 40, 40, 255), outline=None, width=0, radius=w * 0.12)
        polygon(draw, [(w * 0.42, h * 0.36), (w * 0.64, h * 0.5), (w * 0.42, h * 0.64)], (255, 255, 255, 255),
                outline=None, width=0)
    elif shape == "map":
        polygon(draw, [(w * 0.18, h * 0.28), (w * 0.4, h * 0.2), (w * 0.6, h * 0.28), (w * 0.82, h * 0.2),
                       (w * 0.82, h * 0.72), (w * 0.6, h * 0.8), (w * 0.4, h * 0.72), (w * 0.18, h * 0.8)],
                (240, 220, 170, 255), outline=ink, width=max(1, int(t / 3)))
        line(draw, [(w * 0.28, h * 0.65), (w * 0.42, h * 0.5), (w * 0.55, h * 0.58), (w * 0.7, h * 0.38)],
             (200, 50, 40, 255), t * 0.5)
        line(draw, [(w * 0.66, h * 0.3), (w * 0.74, h * 0.38)], (200, 50, 40, 255), t * 0.4)
        line(draw, [(w * 0.74, h * 0.3), (w * 0.66, h * 0.38)], (200, 50, 40, 255), t * 0.4)
    elif shape == "cup":
        polygon(draw, [(w * 0.3, h * 0.22), (w * 0.7, h * 0.22), (w * 0.62, h * 0.52), (w * 0.38, h * 0.52)], GOLD,
                outline=ink, width=max(1, int(t / 3)))
        arc(draw, (w * 0.18, h * 0.24, w * 0.38, h * 0.44), 90, 270, GOLD, t * 0.5)
        arc(draw, (w * 0.62, h * 0.24, w * 0.82, h * 0.44), 270, 90, GOLD, t * 0.5)
        box(draw, w * 0.46, h * 0.52, w * 0.54, h * 0.66, GOLD, outline=None, width=0)
        box(draw, w * 0.34, h * 0.66, w * 0.66, h * 0.76, darker(GOLD, 0.8), outline=ink, width=1)
    elif shape == "swords":
        for a, b in (((0.25, 0.78), (0.75, 0.22)), ((0.75, 0.78), (0.25, 0.22))):
            line(draw, [(w * a[0], h * a[1]), (w * b[0], h * b[1])], (210, 215, 225, 255), t)
            mx, my = w * (a[0] * 0.75 + b[0] * 0.25), h * (a[1] * 0.75 + b[1] * 0.25)
            line(draw, [(mx - w * 0.08, my - h * 0.08 * (1 if a[0] < 0.5 else -1)),
                        (mx + w * 0.08, my + h * 0.08 * (1 if a[0] < 0.5 else -1))], (150, 100, 40, 255), t * 0.8)
    elif shape == "castle":
        box(draw, w * 0.2, h * 0.4, w * 0.8, h * 0.8, (170, 165, 155, 255), outline=ink, width=1)
        for x in (0.2, 0.38, 0.56, 0.74):
            box(draw, w * x, h * 0.32, w * (x + 0.08), h * 0.4, (170, 165, 155, 255), outline=ink, width=1)
        box(draw, w * 0.43, h * 0.58, w * 0.57, h * 0.8, (100, 64, 40, 255), outline=ink, width=1, radius=w * 0.06)
        line(draw, [(w * 0.5, h * 0.32), (w * 0.5, h * 0.14)], ink, t * 0.3)
        polygon(draw, [(w * 0.5, h * 0.14), (w * 0.66, h * 0.19), (w * 0.5, h * 0.24)], (210, 50, 40, 255),
                outline=None, width=0)
    elif shape == "star":
        points = []
        for i in range(10):
            a = -math.pi / 2 + math.pi * i / 5
            r = w * (0.36 if i % 2 == 0 else 0.15)
            points.append((cx + math.cos(a) * r, cy + math.sin(a) * r))
        polygon(draw, points, GOLD, outline=ink, width=max(1, int(t / 3)))
    elif shape == "upload":
        polygon(draw, [(w * 0.2, h * 0.56), (w * 0.3, h * 0.4), (w * 0.5, h * 0.32), (w * 0.7, h * 0.4),
                       (w * 0.8, h * 0.56), (w * 0.72, h * 0.7), (w * 0.28, h * 0.7)], (255, 255, 255, 255),
                outline=ink, width=max(1, int(t / 3)))
        line(draw, [(cx, h * 0.66), (cx, h * 0.44)], ink, t * 0.7)
        polygon(draw, [(w * 0.4, h * 0.5), (cx, h * 0.38), (w * 0.6, h * 0.5)], ink, outline=None, width=0)
    elif shape in ("note", "noteoff"):
        ellipse(draw, w * 0.26, h * 0.6, w * 0.44, h * 0.74, ink, outline=None, width=0)
        ellipse(draw, w * 0.56, h * 0.54, w * 0.74, h * 0.68, ink, outline=None, width=0)
        line(draw, [(w * 0.42, h * 0.66), (w * 0.42, h * 0.28), (w * 0.72, h * 0.22), (w * 0.72, h * 0.6)], ink, t * 0.6)
    elif shape in ("speaker", "speakeroff"):
        polygon(draw, [(w * 0.22, h * 0.4), (w * 0.36, h * 0.4), (w * 0.54, h * 0.24), (w * 0.54, h * 0.76),
                       (w * 0.36, h * 0.6), (w * 0.22, h * 0.6)], ink, outline=None, width=0)
        if shape == "speaker":
            arc(draw, (w * 0.5, h * 0.36, w * 0.7, h * 0.64), 300, 60, ink, t * 0.4)
            arc(draw, (w * 0.5, h * 0.26, w * 0.82, h * 0.74), 300, 60, ink, t * 0.4)
    elif shape == "lock":
        arc(draw, (w * 0.32, h * 0.18, w * 0.68, h * 0.56), 180, 360, IRON, t)
        box(draw, w * 0.24, h * 0.42, w * 0.76, h * 0.82, GOLD, outline=ink, width=1, radius=w * 0.06)
        ellipse(draw, w * 0.45, h * 0.54, w * 0.55, h * 0.64, ink, outline=None, width=0)
        box(draw, w * 0.48, h * 0.6, w * 0.52, h * 0.72, ink, outline=None, width=0)
    else:
        fail("%s: unknown pictogram '%s'" % (where, shape))
    if shape.endswith("off"):
        line(draw, [(w * 0.2, h * 0.2), (w * 0.8, h * 0.8)], (200, 40, 40, 255), t * 0.7)


def draw_icon(width, height, options, where):
    """A round badge in its colour holding one pictogram (`shape`); `badge=0` leaves the badge out."""
    fill = color_option(options, "color", (240, 228, 196, 255), where)
    ink = color_option(options, "ink", OUTLINE, where)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    if options.get("badge", "1") != "0":
        ellipse(draw, 2, 2, w - 2, h - 2, fill, width=3)
        ellipse(draw, w * 0.16, h * 0.1, w * 0.84, h * 0.42, tuple(int(c + (255 - c) * 0.35) for c in fill[:3]) + (255,),
                outline=None, width=0)
    pictogram(draw, options.get("shape", "star"), w, h, ink, where)
    return finish(image, width, height)


def draw_face(width, height, options, where):
    """A round face: `mood` normal, smile, surprise or evil (horns and a grin)."""
    skin = color_option(options, "color", (244, 200, 150, 255), where)
    mood = options.get("mood", "normal")
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    if mood == "evil":
        for sx in (1, -1):
            polygon(draw, [(w / 2 + sx * w * 0.18, h * 0.22), (w / 2 + sx * w * 0.4, h * 0.02),
                           (w / 2 + sx * w * 0.34, h * 0.3)], (240, 240, 230, 255))
    ellipse(draw, w * 0.1, h * 0.1, w * 0.9, h * 0.92, skin, width=2)
    eye_y = h * 0.42
    for x in (0.36, 0.64):
        if mood == "surprise":
            ellipse(draw, w * (x - 0.07), eye_y - h * 0.08, w * (x + 0.07), eye_y + h * 0.08, (255, 255, 255, 255))
            ellipse(draw, w * (x - 0.03), eye_y - h * 0.03, w * (x + 0.03), eye_y + h * 0.03, OUTLINE, outline=None)
        elif mood == "evil":
            polygon(draw, [(w * (x - 0.09), eye_y - h * 0.06 * (1 if x < 0.5 else -1) - h * 0.02),
                           (w * (x + 0.09), eye_y + h * 0.06 * (1 if x < 0.5 else -1) - h * 0.02),
                           (w * x, eye_y + h * 0.06)], (255, 220, 40, 255))
        else:
            ellipse(draw, w * (x - 0.04), eye_y - h * 0.05, w * (x + 0.04), eye_y + h * 0.05, OUTLINE, outline=None)
    if mood == "smile":
        arc(draw, (w * 0.3, h * 0.45, w * 0.7, h * 0.78), 20, 160, OUTLINE, w * 0.04)
    elif mood == "surprise":
        ellipse(draw, w * 0.42, h * 0.62, w * 0.58, h * 0.8, (120, 40, 40, 255))
    elif mood == "evil":
        polygon(draw, [(w * 0.3, h * 0.62), (w * 0.7, h * 0.62), (w * 0.5, h * 0.8)], (120, 20, 20, 255))
        for x in (0.38, 0.5, 0.62):
            polygon(draw, [(w * (x - 0.03), h * 0.62), (w * (x + 0.03), h * 0.62), (w * x, h * 0.68)],
                    (255, 255, 255, 255), outline=None, width=0)
    else:
        line(draw, [(w * 0.38, h * 0.7), (w * 0.62, h * 0.7)], OUTLINE, w * 0.04)
    return finish(image, width, height)


def draw_chest(width, height, options, where):
    """A treasure chest of wood (or `metal=gold` bands), shut or `open=1` with its lid up and coins inside."""
    wood = color_option(options, "color", WOOD, where)
    band = GOLD if options.get("metal", "iron") == "gold" else IRON
    opened = options.get("open", "0") == "1"
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    base_top = h * 0.48
    box(draw, w * 0.08, base_top, w * 0.92, h * 0.94, wood, width=2, radius=w * 0.03)
    for y in (0.64, 0.8):
        line(draw, [(w * 0.1, h * y), (w * 0.9, h * y)], darker(wood, 0.75), w * 0.01)
    if opened:
        polygon(draw, [(w * 0.12, base_top), (w * 0.88, base_top), (w * 0.82, h * 0.06), (w * 0.18, h * 0.06)],
                darker(wood, 0.8), width=2)
        box(draw, w * 0.14, base_top - h * 0.04, w * 0.86, base_top + h * 0.04, (70, 40, 20, 255), outline=None)
        for i in range(7):
            x = 0.22 + 0.1 * i
            ellipse(draw, w * (x - 0.06), base_top - h * 0.12 + (i % 2) * h * 0.03, w * (x + 0.06),
                    base_top + h * 0.0 + (i % 2) * h * 0.03, GOLD, width=1)
        glow = radial(width, height // 2, (255, 240, 150, 120), 0.1, 1.0, 1.2)
        image.alpha_composite(glow.resize((width * SUPER, height // 2 * SUPER)), (0, 0))
    else:
        box(draw, w * 0.06, h * 0.2, w * 0.94, base_top + h * 0.04, wood, width=2, radius=w * 0.12)
    for x in (0.2, 0.8):
        box(draw, w * (x - 0.04), h * (0.48 if opened else 0.2), w * (x + 0.04), h * 0.94, band, width=1)
    box(draw, w * 0.42, base_top - h * 0.06, w * 0.58, base_top + h * 0.12, band, width=1, radius=w * 0.02)
    ellipse(draw, w * 0.48, base_top, w * 0.52, base_top + h * 0.05, OUTLINE, outline=None)
    return finish(image, width, height)


def draw_plank(width, height, options, where):
    """A wooden plank with grain and nails, for list entries; `dim=1` for a locked one."""
    wood = color_option(options, "color", (214, 170, 110, 255), where)
    if options.get("dim", "0") == "1":
        grey = int(sum(wood[:3]) / 3 * 0.8)
        wood = (grey, grey, grey, 255)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    radius = min(w, h) * 0.18
    box(draw, 1, 1, w - 1, h - 1, wood, width=2, radius=radius)
    for i, y in enumerate((0.3, 0.52, 0.74)):
        line(draw, [(w * 0.06, h * y), (w * (0.45 + 0.1 * i), h * (y + 0.03)), (w * 0.94, h * y)],
             darker(wood, 0.85), max(1.0, h * 0.02))
    for x in (0.04, 0.96):
        for y in (0.25, 0.75):
            ellipse(draw, w * x - h * 0.05, h * y - h * 0.05, w * x + h * 0.05, h * y + h * 0.05, IRON, width=1)
    return finish(image, width, height)


def draw_board(width, height, options, where):
    """A notice board: a wooden frame holding a sheet of parchment pinned at its corners."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    box(draw, 1, 1, w - 1, h - 1, WOOD, width=2, radius=w * 0.04)
    box(draw, w * 0.08, h * 0.08, w * 0.92, h * 0.92, (243, 231, 198, 255), width=1)
    for y in (0.3, 0.45, 0.6, 0.75):
        line(draw, [(w * 0.16, h * y), (w * 0.84, h * y)], (214, 198, 160, 255), max(1.0, h * 0.01))
    for x, y in ((0.12, 0.12), (0.88, 0.12), (0.12, 0.88), (0.88, 0.88)):
        ellipse(draw, w * x - w * 0.025, h * y - w * 0.025, w * x + w * 0.025, h * y + w * 0.025, (200, 50, 40, 255))
    return finish(image, width, height)


def draw_ray(width, height, options, where):
    """A long beam of light that fades along its length and at its sides."""
    color = color_option(options, "color", (255, 246, 200, 255), where)
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    pixels = image.load()
    for y in range(height):
        along = 1.0 - abs(y - height / 2.0) / (height / 2.0)
        half = max(1.0, width / 2.0 * (0.35 + 0.65 * along))
        for x in range(width):
            side = max(0.0, 1.0 - abs(x - width / 2.0) / half)
            a = int(color[3] * (along ** 0.6) * (side ** 1.5) * 0.8)
            pixels[x, y] = color[:3] + (a,)
    return image


def draw_logo(width, height, options, where):
    """The game's name in bold letters with a dark outline and a gold fill, over two crossed swords."""
    text = options.get("text", "SKIRMORA").replace("_", " ")
    if not os.path.exists(LOGO_FONT):
        fail("%s: the logo font %s is missing (fonts-dejavu-core)" % (where, LOGO_FONT))
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    for a, b in (((0.2, 0.95), (0.8, 0.05)), ((0.8, 0.95), (0.2, 0.05))):
        line(draw, [(w * a[0], h * a[1]), (w * b[0], h * b[1])], (200, 205, 215, 255), h * 0.06)
        line(draw, [(w * (a[0] * 0.8 + b[0] * 0.2) - w * 0.05, h * (a[1] * 0.8 + b[1] * 0.2)),
                    (w * (a[0] * 0.8 + b[0] * 0.2) + w * 0.05, h * (a[1] * 0.8 + b[1] * 0.2))], (150, 100, 40, 255),
             h * 0.05)
    size = int(h * 0.5 * SUPER)
    font = ImageFont.truetype(LOGO_FONT, size)
    while font.getbbox(text)[2] > w * 0.96 * SUPER and size > 8:
        size -= 4
        font = ImageFont.truetype(LOGO_FONT, size)
    left, top, right, bottom = font.getbbox(text)
    x = (w * SUPER - (right - left)) / 2 - left
    y = (h * SUPER - (bottom - top)) / 2 - top
    draw.text((x, y), text, font=font, fill=GOLD, stroke_width=int(size * 0.08), stroke_fill=OUTLINE)
    return finish(image, width, height)


def draw_mascot(width, height, options, where):
    """The studio's mascot, a round orange bird, in parts: `part` face (without its eyes and
    mouth), eyes or mouth."""
    part = options.get("part", "face")
    orange = (240, 150, 50, 255)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    if part == "face":
        ellipse(draw, w * 0.06, h * 0.04, w * 0.94, h * 0.98, orange, width=3)
        ellipse(draw, w * 0.22, h * 0.5, w * 0.78, h * 0.96, (252, 222, 170, 255), outline=None)
        for sx in (1, -1):
            polygon(draw, [(w / 2 + sx * w * 0.05, h * 0.06), (w / 2 + sx * w * 0.16, h * -0.02),
                           (w / 2 + sx * w * 0.14, h * 0.1)], darker(orange, 0.85))
        for x in (0.2, 0.8):
            ellipse(draw, w * (x - 0.06), h * 0.62, w * (x + 0.06), h * 0.7, (240, 120, 120, 160), outline=None)
    elif part == "eyes":
        for x in (0.2, 0.8):
            ellipse(draw, w * (x - 0.17), h * 0.05, w * (x + 0.17), h * 0.95, (255, 255, 255, 255), width=2)
            ellipse(draw, w * (x - 0.07), h * 0.3, w * (x + 0.07), h * 0.7, OUTLINE, outline=None)
            ellipse(draw, w * (x - 0.04), h * 0.3, w * (x - 0.01), h * 0.42, (255, 255, 255, 255), outline=None)
    elif part == "mouth":
        polygon(draw, [(w * 0.1, h * 0.3), (w * 0.9, h * 0.3), (w * 0.5, h * 0.95)], (250, 190, 40, 255), width=2)
        line(draw, [(w * 0.2, h * 0.34), (w * 0.8, h * 0.34)], darker((250, 190, 40, 255), 0.7), h * 0.05)
    else:
        fail("%s: unknown mascot part '%s'" % (where, part))
    return finish(image, width, height)


MENU_RECIPES = {
    "icon": draw_icon,
    "face": draw_face,
    "chest": draw_chest,
    "plank": draw_plank,
    "board": draw_board,
    "ray": draw_ray,
    "logo": draw_logo,
    "mascot": draw_mascot,
}
