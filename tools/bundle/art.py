"""Drawing recipes of the bundle's art: each turns a size and a few options into an RGBA image.

Shapes are drawn at four times the size and scaled down, which gives smooth edges without
blurring the flat, outlined look the game uses at phone scale.
"""

import math
import os

from PIL import Image, ImageDraw

from bundlelib import fail, parse_color

SUPER = 4
OUTLINE = (34, 30, 28, 255)

# Team colours by race: (body, trim, skin).
RACES = {
    "human": ((58, 110, 214), (235, 205, 80), (240, 196, 160)),
    "orc": ((176, 52, 40), (90, 70, 50), (112, 168, 72)),
    "undead": ((112, 112, 128), (70, 60, 90), (186, 200, 170)),
    "neutral": ((150, 120, 80), (90, 140, 60), (220, 180, 140)),
}


def color_option(options, key, default, where):
    return parse_color(options[key], where) if key in options else default


def canvas(width, height):
    image = Image.new("RGBA", (width * SUPER, height * SUPER), (0, 0, 0, 0))
    return image, ImageDraw.Draw(image)


def finish(image, width, height):
    return image.resize((width, height), Image.LANCZOS)


def box(draw, x0, y0, x1, y1, fill, outline=OUTLINE, width=1, radius=0):
    s = SUPER
    rect = [x0 * s, y0 * s, x1 * s, y1 * s]
    if radius:
        draw.rounded_rectangle(rect, radius * s, fill=fill, outline=outline, width=width * s)
    else:
        draw.rectangle(rect, fill=fill, outline=outline, width=width * s)


def ellipse(draw, x0, y0, x1, y1, fill, outline=OUTLINE, width=1):
    s = SUPER
    draw.ellipse([x0 * s, y0 * s, x1 * s, y1 * s], fill=fill, outline=outline, width=width * s)


def polygon(draw, points, fill, outline=OUTLINE, width=1):
    s = SUPER
    draw.polygon([(x * s, y * s) for x, y in points], fill=fill, outline=outline, width=width * s)


def line(draw, points, fill, width):
    s = SUPER
    draw.line([(x * s, y * s) for x, y in points], fill=fill, width=int(width * s), joint="curve")


def darker(color, f=0.7):
    return tuple(int(c * f) for c in color[:3]) + (color[3] if len(color) > 3 else 255,)


# Pose offsets per frame: (leg swing, arm angle in degrees, body bob).
POSES = {
    "stand0": (0, 20, 0), "stand1": (0, 16, 1),
    "run0": (4, 35, 1), "run1": (-4, -5, 0),
    "attack0": (0, 110, 0), "attack1": (2, -40, 1),
}


def draw_figure(width, height, options, where):
    """A unit: legs, body in the race's colour, head, and a tool in the raised arm."""
    race = options.get("race", "human")
    if race not in RACES:
        fail("%s: unknown race '%s'" % (where, race))
    body, trim, skin = (c + (255,) for c in RACES[race])
    body = color_option(options, "body", body, where)
    trim = color_option(options, "trim", trim, where)
    skin = color_option(options, "skin", skin, where)
    pose = options.get("pose", "stand0")
    if pose not in POSES:
        fail("%s: unknown pose '%s'" % (where, pose))
    swing, arm, bob = POSES[pose]
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    cx = w / 2
    ground = h - 2
    hip = ground - h * 0.28 + bob
    # Legs
    for side, d in ((-1, swing), (1, -swing)):
        x = cx + side * w * 0.1
        line(draw, [(x, hip), (x + d * w / 40, ground - 1)], OUTLINE, w * 0.16)
        line(draw, [(x, hip), (x + d * w / 40, ground - 1)], darker(body, 0.55), w * 0.1)
    # Body
    top = hip - h * 0.32
    box(draw, cx - w * 0.22, top, cx + w * 0.22, hip + 1, body, radius=w * 0.08)
    box(draw, cx - w * 0.22, hip - h * 0.08, cx + w * 0.22, hip - h * 0.03, trim, width=0)
    # Head
    r = w * 0.17
    head_y = top - r * 0.8
    ellipse(draw, cx - r, head_y - r, cx + r, head_y + r, skin)
    if race == "orc":
        polygon(draw, [(cx - r * 0.9, head_y - r * 0.2), (cx - r * 1.5, head_y - r * 0.9), (cx - r * 0.5, head_y - r * 0.8)], skin)
    eye = max(1.0, w * 0.03)
    ellipse(draw, cx + r * 0.25 - eye, head_y - eye, cx + r * 0.25 + eye, head_y + eye, OUTLINE, width=0)
    if options.get("helmet", "0") == "1":
        draw.pieslice([(cx - r) * SUPER, (head_y - r) * SUPER, (cx + r) * SUPER, (head_y + r) * SUPER], 180, 360,
                      fill=trim, outline=OUTLINE, width=SUPER)
    # Arm and tool
    shoulder = (cx + w * 0.12, top + h * 0.06)
    a = math.radians(arm)
    hand = (shoulder[0] + math.cos(a) * w * 0.22, shoulder[1] - math.sin(a) * w * 0.22 + h * 0.08)
    tool = options.get("tool", "none")
    if tool != "none":
        length = h * 0.32
        tip = (hand[0] + math.cos(a + 0.9) * length * 0.3, hand[1] - math.sin(a + 0.9) * length)
        steel = (200, 205, 215, 255)
        wood = (130, 85, 45, 255)
        if tool in ("axe", "pick"):
            line(draw, [hand, tip], OUTLINE, w * 0.09)
            line(draw, [hand, tip], wood, w * 0.05)
            polygon(draw, [tip, (tip[0] + w * 0.13, tip[1] + h * 0.02), (tip[0] + w * 0.1, tip[1] + h * 0.1)], steel)
        elif tool == "sword":
            line(draw, [hand, tip], OUTLINE, w * 0.09)
            line(draw, [hand, tip], steel, w * 0.05)
        elif tool == "spear":
            line(draw, [hand, tip], OUTLINE, w * 0.07)
            line(draw, [hand, tip], wood, w * 0.04)
            polygon(draw, [tip, (tip[0] - w * 0.04, tip[1] + h * 0.06), (tip[0] + w * 0.05, tip[1] + h * 0.05)], steel)
        elif tool == "bow":
            s = SUPER
            draw.arc([(hand[0] - w * 0.1) * s, (hand[1] - h * 0.18) * s, (hand[0] + w * 0.1) * s,
                      (hand[1] + h * 0.12) * s], 280, 80, fill=wood, width=int(w * 0.05 * s))
        elif tool == "staff":
            line(draw, [hand, tip], wood, w * 0.06)
            ellipse(draw, tip[0] - w * 0.06, tip[1] - w * 0.06, tip[0] + w * 0.06, tip[1] + w * 0.06, trim)
        else:
            fail("%s: unknown tool '%s'" % (where, tool))
    line(draw, [shoulder, hand], OUTLINE, w * 0.12)
    line(draw, [shoulder, hand], skin, w * 0.07)
    return finish(image, width, height)


def draw_building(width, height, options, where):
    """A building: a stone or wooden block with a roof and a door, shaped by its kind."""
    kind = options.get("kind", "house")
    wall = color_option(options, "wall", (196, 180, 150, 255), where)
    roof = color_option(options, "roof", (58, 110, 214, 255), where)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    base = h - 3
    door = (60, 40, 25, 255)
    if kind == "castle":
        for tx in (0.08, 0.72):
            box(draw, w * tx, h * 0.2, w * (tx + 0.2), base, wall)
            polygon(draw, [(w * (tx - 0.02), h * 0.22), (w * (tx + 0.1), h * 0.02), (w * (tx + 0.22), h * 0.22)], roof)
        box(draw, w * 0.22, h * 0.38, w * 0.78, base, wall)
        for i in range(5):
            bx = w * (0.24 + i * 0.11)
            box(draw, bx, h * 0.32, bx + w * 0.06, h * 0.39, wall)
        draw.pieslice([w * 0.4 * SUPER, h * 0.62 * SUPER, w * 0.6 * SUPER, (base + h * 0.2) * SUPER], 180, 360,
                      fill=door, outline=OUTLINE, width=SUPER)
        box(draw, w * 0.4, h * 0.72, w * 0.6, base, door)
    elif kind == "tower":
        box(draw, w * 0.3, h * 0.25, w * 0.7, base, wall)
        polygon(draw, [(w * 0.22, h * 0.28), (w * 0.5, h * 0.02), (w * 0.78, h * 0.28)], roof)
        box(draw, w * 0.44, h * 0.4, w * 0.56, h * 0.52, door)
    else:
        # house, farm, barracks, hall: a block under a pitched roof
        top = h * (0.45 if kind == "farm" else 0.38)
        box(draw, w * 0.1, top, w * 0.9, base, wall)
        polygon(draw, [(w * 0.02, top + 2), (w * 0.5, h * 0.05), (w * 0.98, top + 2)], roof)
        box(draw, w * 0.42, h * 0.68, w * 0.58, base, door)
        if kind == "farm":
            for i in range(4):
                line(draw, [(w * (0.1 + i * 0.07), base), (w * (0.05 + i * 0.07), base - h * 0.08)], (230, 200, 70, 255), 2)
        if kind == "barracks":
            line(draw, [(w * 0.8, h * 0.3), (w * 0.8, h * 0.02)], OUTLINE, 2)
            polygon(draw, [(w * 0.8, h * 0.02), (w * 0.95, h * 0.07), (w * 0.8, h * 0.12)], roof)
    return finish(image, width, height)


def draw_machine(width, height, options, where):
    """A war machine: a catapult on wheels with its throwing arm, or a helicopter with its rotor."""
    kind = options.get("kind", "catapult")
    body = color_option(options, "body", (138, 106, 64, 255), where)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    if kind == "helicopter":
        ellipse(draw, w * 0.18, h * 0.35, w * 0.7, h * 0.8, body)
        ellipse(draw, w * 0.42, h * 0.42, w * 0.62, h * 0.62, (170, 210, 235, 255))
        box(draw, w * 0.66, h * 0.52, w * 0.95, h * 0.6, body)
        box(draw, w * 0.9, h * 0.4, w * 0.96, h * 0.66, darker(body))
        line(draw, [(w * 0.44, h * 0.35), (w * 0.44, h * 0.2)], OUTLINE, 2)
        box(draw, w * 0.04, h * 0.15, w * 0.84, h * 0.21, darker(body, 0.5))
        line(draw, [(w * 0.3, h * 0.8), (w * 0.3, h * 0.92)], OUTLINE, 2)
        line(draw, [(w * 0.58, h * 0.8), (w * 0.58, h * 0.92)], OUTLINE, 2)
        line(draw, [(w * 0.2, h * 0.93), (w * 0.7, h * 0.93)], OUTLINE, 2)
    else:
        wood = darker(body, 0.8)
        box(draw, w * 0.12, h * 0.55, w * 0.88, h * 0.72, body)
        polygon(draw, [(w * 0.4, h * 0.56), (w * 0.5, h * 0.3), (w * 0.6, h * 0.56)], wood)
        line(draw, [(w * 0.5, h * 0.42), (w * 0.16, h * 0.1)], wood, 4)
        ellipse(draw, w * 0.06, h * 0.02, w * 0.24, h * 0.2, (120, 120, 120, 255))
        for cx in (0.26, 0.74):
            ellipse(draw, w * (cx - 0.12), h * 0.62, w * (cx + 0.12), h * 0.96, (90, 64, 40, 255))
            ellipse(draw, w * (cx - 0.03), h * 0.75, w * (cx + 0.03), h * 0.83, OUTLINE)
    return finish(image, width, height)


def radial(width, height, color, inner, outer, fade):
    """A disc of the colour: opaque inside `inner` (0-1 of the radius), fading to nothing at `outer`."""
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    px = image.load()
    cx, cy = (width - 1) / 2.0, (height - 1) / 2.0
    for y in range(height):
        for x in range(width):
            d = math.hypot((x - cx) / (width / 2.0), (y - cy) / (height / 2.0))
            if d <= inner:
                a = 1.0
            elif d >= outer:
                a = 0.0
            else:
                a = (1.0 - (d - inner) / (outer - inner)) ** fade
            if a > 0:
                px[x, y] = color[:3] + (int(color[3] * a + 0.5),)
    return image


def draw_circle(width, height, options, where):
    color = color_option(options, "color", (255, 255, 255, 255), where)
    soft = float(options.get("soft", "0.04"))
    return radial(width, height, color, 1.0 - soft, 1.0, 1.0)


def draw_glow(width, height, options, where):
    color = color_option(options, "color", (255, 255, 255, 255), where)
    return radial(width, height, color, float(options.get("core", "0.15")), 1.0, float(options.get("fade", "1.6")))


def draw_ring(width, height, options, where):
    color = color_option(options, "color", (255, 255, 255, 255), where)
    thick = float(options.get("thick", "0.2"))
    outer = radial(width, height, color, 0.96, 1.0, 1.0)
    inner = radial(width, height, (0, 0, 0, 255), 0.96 - thick, 1.0 - thick, 1.0)
    alpha = Image.eval(inner.getchannel("A"), lambda a: 255 - a)
    outer.putalpha(Image.composite(outer.getchannel("A"), Image.new("L", outer.size, 0), alpha))
    return outer


def draw_rect(width, height, options, where):
    color = color_option(options, "color", (255, 255, 255, 255), where)
    return Image.new("RGBA", (width, height), color)


def draw_panel(width, height, options, where):
    """A rounded box with a border (line= its width), for nine-slice buttons and panels."""
    fill = color_option(options, "color", (255, 255, 255, 255), where)
    border = color_option(options, "border", (120, 120, 120, 255), where)
    radius = float(options.get("radius", str(min(width, height) / 5.0)))
    image, draw = canvas(width, height)
    box(draw, 1, 1, width - 1, height - 1, fill, outline=border, width=int(options.get("line", "2")), radius=radius)
    return finish(image, width, height)


def draw_spark(width, height, options, where):
    """A four-pointed star on a glow: hits, sparkles."""
    color = color_option(options, "color", (255, 240, 160, 255), where)
    image = draw_glow(width, height, {"color": "%02x%02x%02x%02x" % (color[0], color[1], color[2], 150)}, where)
    star, draw = canvas(width, height)
    w, h = width / 2.0, height / 2.0
    points = []
    for i in range(8):
        a = math.pi / 4 * i
        r = (0.95 if i % 2 == 0 else 0.2)
        points.append((w + math.cos(a) * w * r, h + math.sin(a) * h * r))
    polygon(draw, points, color, outline=None, width=0)
    return Image.alpha_composite(image, finish(star, width, height))


def draw_explosion(width, height, options, where):
    """A frame of a blast: `frame` of `frames` grows the fireball and thins it into smoke."""
    frame, frames = int(options.get("frame", "0")), int(options.get("frames", "4"))
    t = (frame + 1) / float(frames)
    hot = (255, int(230 - 120 * t), int(90 - 80 * t), int(255 * (1.0 - 0.6 * t)))
    image = radial(width, height, hot, 0.2 + 0.5 * t * 0.5, 0.35 + 0.65 * t, 1.4)
    core = radial(width, height, (255, 255, 220, int(255 * (1.0 - t))), 0.0, 0.4 * (1.0 - t) + 0.05, 1.0)
    return Image.alpha_composite(image, core)


def draw_smoke(width, height, options, where):
    shade = int(options.get("shade", "170"))
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    for dx, dy, r in ((0.35, 0.55, 0.3), (0.6, 0.45, 0.32), (0.5, 0.3, 0.25)):
        blob = radial(int(width * r * 2), int(height * r * 2), (shade, shade, shade, 200), 0.5, 1.0, 1.0)
        image.alpha_composite(blob, (int(width * (dx - r)), int(height * (dy - r))))
    return image


def draw_tree(width, height, options, where):
    leaf = color_option(options, "color", (60, 140, 60, 255), where)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    box(draw, w * 0.44, h * 0.6, w * 0.56, h - 2, (120, 80, 40, 255))
    for i, (y, s) in enumerate(((0.55, 0.45), (0.38, 0.36), (0.2, 0.26))):
        polygon(draw, [(w * (0.5 - s), h * (y + 0.12)), (w * 0.5, h * (y - 0.2)), (w * (0.5 + s), h * (y + 0.12))],
                darker(leaf, 1.0 - 0.1 * i))
    return finish(image, width, height)


def draw_stump(width, height, options, where):
    """What a felled tree leaves: a short trunk on its roots, its cut face pale with year rings."""
    bark = color_option(options, "color", (122, 80, 40, 255), where)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    polygon(draw, [(w * 0.08, h * 0.95), (w * 0.26, h * 0.6), (w * 0.74, h * 0.6), (w * 0.92, h * 0.95),
                   (w * 0.62, h * 0.86), (w * 0.5, h * 0.95), (w * 0.38, h * 0.86)], darker(bark, 0.8))
    box(draw, w * 0.22, h * 0.3, w * 0.78, h * 0.82, bark)
    for x in (0.36, 0.5, 0.64):
        line(draw, [(w * x, h * 0.46), (w * x, h * 0.78)], darker(bark, 0.6), 1)
    face = (222, 190, 130, 255)
    ellipse(draw, w * 0.22, h * 0.12, w * 0.78, h * 0.48, face)
    ellipse(draw, w * 0.34, h * 0.2, w * 0.66, h * 0.4, face, outline=darker(face, 0.75))
    ellipse(draw, w * 0.45, h * 0.26, w * 0.55, h * 0.34, darker(face, 0.8), outline=None, width=0)
    return finish(image, width, height)


def draw_symbol(width, height, options, where):
    """A command button: a rounded box holding one plain sign (arrow, square, sword, pick, hammer, hammers)."""
    fill = color_option(options, "color", (230, 220, 190, 255), where)
    sign = color_option(options, "sign", OUTLINE, where)
    shape = options.get("shape", "square")
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    box(draw, 1, 1, w - 1, h - 1, fill, width=2, radius=min(w, h) / 5.0)
    thick = w * 0.09
    if shape == "arrow":
        line(draw, [(w * 0.25, h * 0.75), (w * 0.65, h * 0.35)], sign, thick)
        polygon(draw, [(w * 0.78, h * 0.22), (w * 0.45, h * 0.3), (w * 0.7, h * 0.55)], sign, outline=None, width=0)
    elif shape == "square":
        box(draw, w * 0.3, h * 0.3, w * 0.7, h * 0.7, sign, width=0)
    elif shape == "sword":
        line(draw, [(w * 0.28, h * 0.72), (w * 0.75, h * 0.25)], sign, thick)
        line(draw, [(w * 0.25, h * 0.5), (w * 0.5, h * 0.75)], sign, thick)
    elif shape == "pick":
        line(draw, [(w * 0.3, h * 0.78), (w * 0.6, h * 0.3)], sign, thick)
        draw.arc([w * 0.25 * SUPER, h * 0.15 * SUPER, w * 0.85 * SUPER, h * 0.6 * SUPER], 200, 340, fill=sign,
                 width=int(thick * SUPER))
    elif shape in ("hammer", "hammers"):
        heads = [(0.5, 0.0)] if shape == "hammer" else [(0.38, -0.08), (0.62, 0.08)]
        for x, dy in heads:
            line(draw, [(w * x, h * (0.78 + dy)), (w * x, h * (0.4 + dy))], sign, thick)
            box(draw, w * (x - 0.17), h * (0.24 + dy), w * (x + 0.17), h * (0.4 + dy), sign, width=0)
    elif shape == "group":
        for x, y in ((0.33, 0.42), (0.67, 0.42), (0.5, 0.62)):
            ellipse(draw, w * (x - 0.08), h * (y - 0.2), w * (x + 0.08), h * (y - 0.05), sign, outline=None)
            box(draw, w * (x - 0.11), h * (y - 0.02), w * (x + 0.11), h * (y + 0.2), sign, width=0, radius=w * 0.05)
    elif shape == "dashed":
        for i in range(4):
            a, b = 0.22 + 0.15 * i, 0.3 + 0.15 * i
            for edge in ([(w * a, h * 0.25), (w * b, h * 0.25)], [(w * a, h * 0.75), (w * b, h * 0.75)],
                         [(w * 0.22, h * (a + 0.03)), (w * 0.22, h * (b + 0.03))],
                         [(w * 0.78, h * (a + 0.03)), (w * 0.78, h * (b + 0.03))]):
                line(draw, edge, sign, thick * 0.7)
        polygon(draw, [(w * 0.6, h * 0.55), (w * 0.85, h * 0.8), (w * 0.7, h * 0.8), (w * 0.6, h * 0.9)], sign,
                outline=None, width=0)
    elif shape == "screen":
        box(draw, w * 0.2, h * 0.25, w * 0.8, h * 0.68, None, outline=sign, width=max(1, int(thick)))
        line(draw, [(w * 0.5, h * 0.68), (w * 0.5, h * 0.78)], sign, thick)
        line(draw, [(w * 0.35, h * 0.8), (w * 0.65, h * 0.8)], sign, thick)
    elif shape in ("fast2", "fast3"):
        count = 2 if shape == "fast2" else 3
        step = 0.5 / count
        for i in range(count):
            x = 0.25 + step * i
            polygon(draw, [(w * x, h * 0.3), (w * (x + step + 0.05), h * 0.5), (w * x, h * 0.7)], sign, outline=None,
                    width=0)
    else:
        fail("%s: unknown shape '%s'" % (where, shape))
    return finish(image, width, height)


def draw_tool(width, height, options, where):
    """A worker's tool on its own, as it bounces over a tree or a mine: an axe or a pickaxe."""
    kind = options.get("kind", "axe")
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    wood, steel = (150, 98, 52, 255), (200, 205, 215, 255)
    line(draw, [(w * 0.25, h * 0.9), (w * 0.62, h * 0.22)], OUTLINE, w * 0.16)
    line(draw, [(w * 0.25, h * 0.9), (w * 0.62, h * 0.22)], wood, w * 0.09)
    if kind == "axe":
        polygon(draw, [(w * 0.52, h * 0.16), (w * 0.9, h * 0.06), (w * 0.84, h * 0.46), (w * 0.6, h * 0.36)], steel)
    elif kind == "pickax":
        s = SUPER
        draw.arc([w * 0.14 * s, h * 0.08 * s, w * 0.98 * s, h * 0.62 * s], 195, 345, fill=OUTLINE,
                 width=int(w * 0.16 * s))
        draw.arc([w * 0.14 * s, h * 0.08 * s, w * 0.98 * s, h * 0.62 * s], 197, 343, fill=steel,
                 width=int(w * 0.09 * s))
    else:
        fail("%s: unknown tool '%s'" % (where, kind))
    return finish(image, width, height)


def draw_landscape(width, height, options, where):
    """The title page's backdrop: a sky over far and near hills, a path and a castle on the ridge."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    sky_top, sky_low = (96, 150, 214), (214, 226, 200)
    for i in range(64):
        t = i / 63.0
        colour = tuple(int(a + (b - a) * t) for a, b in zip(sky_top, sky_low)) + (255,)
        box(draw, 0, h * 0.62 * i / 64.0, w, h * 0.62 * (i + 1) / 64.0 + 1, colour, outline=None, width=0)
    ellipse(draw, w * 0.74, h * 0.1, w * 0.84, h * 0.28, (255, 236, 150, 255), outline=None)
    for cx, cy, r in ((0.18, 0.16, 0.07), (0.25, 0.14, 0.06), (0.55, 0.22, 0.05), (0.6, 0.2, 0.06)):
        ellipse(draw, w * (cx - r), h * (cy - r * 0.9), w * (cx + r), h * (cy + r * 0.9), (250, 250, 250, 230),
                outline=None)
    far = [(0, h * 0.62)] + [(w * x / 8.0, h * (0.48 + 0.08 * math.sin(x * 1.7))) for x in range(9)] + [(w, h)]
    polygon(draw, far + [(0, h)], (96, 132, 110, 255), outline=None, width=0)
    near = [(w * x / 10.0, h * (0.64 + 0.06 * math.cos(x * 1.3))) for x in range(11)]
    polygon(draw, near + [(w, h), (0, h)], (78, 140, 62, 255), outline=None, width=0)
    polygon(draw, [(w * 0.46, h), (w * 0.54, h), (w * 0.51, h * 0.68), (w * 0.49, h * 0.68)], (196, 168, 112, 255),
            outline=None, width=0)
    stone, roof = (150, 146, 140, 255), (170, 60, 48, 255)
    box(draw, w * 0.44, h * 0.5, w * 0.56, h * 0.66, stone, width=1)
    for x in (0.42, 0.55):
        box(draw, w * x, h * 0.42, w * (x + 0.04), h * 0.66, stone, width=1)
        polygon(draw, [(w * (x - 0.01), h * 0.42), (w * (x + 0.02), h * 0.34), (w * (x + 0.05), h * 0.42)], roof)
    box(draw, w * 0.485, h * 0.58, w * 0.515, h * 0.66, (70, 50, 40, 255), width=0)
    for x in (0.08, 0.14, 0.8, 0.88, 0.93):
        polygon(draw, [(w * (x - 0.03), h * 0.8), (w * x, h * 0.64), (w * (x + 0.03), h * 0.8)], (44, 100, 48, 255))
        box(draw, w * (x - 0.006), h * 0.8, w * (x + 0.006), h * 0.84, (100, 70, 40, 255), outline=None, width=0)
    return finish(image, width, height)


def draw_worldmap(width, height, options, where):
    """A campaign map: sea around two islands of grass and forest, hills, and a dotted road between towns."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    box(draw, 0, 0, w, h, (58, 110, 170, 255), outline=None, width=0)
    for x, y in ((0.03, 0.15), (0.05, 0.55), (0.6, 0.08), (0.58, 0.92), (0.96, 0.1), (0.02, 0.9)):
        draw.arc([w * x * SUPER, h * y * SUPER, (w * x + 10) * SUPER, (h * y + 5) * SUPER], 200, 340,
                 fill=(140, 190, 235, 255), width=SUPER)
    west = [(0.08, 0.3), (0.2, 0.12), (0.4, 0.1), (0.55, 0.22), (0.58, 0.5), (0.48, 0.8), (0.3, 0.9), (0.12, 0.72)]
    east = [(0.62, 0.35), (0.75, 0.2), (0.92, 0.25), (0.95, 0.55), (0.85, 0.85), (0.68, 0.8)]
    for shape in (west, east):
        cx = sum(x for x, _ in shape) / len(shape)
        cy = sum(y for _, y in shape) / len(shape)

        def shrunk(f):
            return [(w * (cx + (x - cx) * f), h * (cy + (y - cy) * f)) for x, y in shape]

        polygon(draw, shrunk(1.0), (222, 204, 150, 255), outline=(40, 60, 80, 255), width=1)
        polygon(draw, shrunk(0.86), (108, 168, 76, 255), outline=None, width=0)
        polygon(draw, shrunk(0.5), (84, 146, 64, 255), outline=None, width=0)
    for x, y in ((0.22, 0.35), (0.27, 0.3), (0.8, 0.45), (0.85, 0.5)):
        polygon(draw, [(w * (x - 0.03), h * (y + 0.06)), (w * x, h * (y - 0.06)), (w * (x + 0.03), h * (y + 0.06))],
                (140, 120, 96, 255))
    for x, y in ((0.35, 0.6), (0.4, 0.65), (0.73, 0.65)):
        ellipse(draw, w * (x - 0.025), h * (y - 0.04), w * (x + 0.025), h * (y + 0.04), (40, 100, 44, 255))
    towns = [(0.18, 0.55), (0.32, 0.4), (0.46, 0.55), (0.7, 0.5), (0.86, 0.7)]
    for (x0, y0), (x1, y1) in zip(towns, towns[1:]):
        for k in range(8):
            t0, t1 = k / 8.0, (k + 0.5) / 8.0
            line(draw, [(w * (x0 + (x1 - x0) * t0), h * (y0 + (y1 - y0) * t0)),
                        (w * (x0 + (x1 - x0) * t1), h * (y0 + (y1 - y0) * t1))], (120, 80, 40, 255), 1.5)
    for x, y in towns:
        box(draw, w * x - 4, h * y - 4, w * x + 4, h * y + 4, (200, 60, 50, 255), width=1)
    return finish(image, width, height)


def draw_video(width, height, options, where):
    """A film strip holding a play triangle: the button of a rewarded video."""
    strip = color_option(options, "color", (40, 44, 52, 255), where)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    box(draw, 1, 1, w - 1, h - 1, strip, width=2, radius=min(w, h) / 8.0)
    holes = max(3, int(w / 10))
    for i in range(holes):
        x = w * (i + 0.3) / holes
        for y in (h * 0.06, h * 0.82):
            box(draw, x, y, x + w * 0.4 / holes, y + h * 0.12, (235, 235, 235, 255), outline=None, width=0)
    box(draw, w * 0.12, h * 0.24, w * 0.88, h * 0.76, (70, 130, 200, 255), outline=None, width=0)
    polygon(draw, [(w * 0.4, h * 0.32), (w * 0.66, h * 0.5), (w * 0.4, h * 0.68)], (255, 255, 255, 255))
    return finish(image, width, height)


def draw_file(width, height, options, where, source_dir):
    path = os.path.join(source_dir, options["file"])
    if not os.path.exists(path):
        fail("%s: no source image %s" % (where, path))
    image = Image.open(path).convert("RGBA")
    if image.size != (width, height):
        fail("%s: %s is %dx%d, the frame %dx%d" % (where, options["file"], image.size[0], image.size[1], width, height))
    return image


RECIPES = {
    "figure": draw_figure,
    "building": draw_building,
    "machine": draw_machine,
    "circle": draw_circle,
    "glow": draw_glow,
    "ring": draw_ring,
    "rect": draw_rect,
    "panel": draw_panel,
    "spark": draw_spark,
    "explosion": draw_explosion,
    "smoke": draw_smoke,
    "tree": draw_tree,
    "stump": draw_stump,
    "symbol": draw_symbol,
    "tool": draw_tool,
    "landscape": draw_landscape,
    "worldmap": draw_worldmap,
    "video": draw_video,
}


def draw(recipe, width, height, options, where, source_dir):
    if recipe == "file":
        return draw_file(width, height, options, where, source_dir)
    if recipe not in RECIPES:
        fail("%s: unknown recipe '%s' (known: file, %s)" % (where, recipe, ", ".join(sorted(RECIPES))))
    return RECIPES[recipe](width, height, options, where)


# Each page's recipes live in a module of their own (art_<page>.py), which draws with the
# helpers above and offers its recipes as a dict named <PAGE>_RECIPES.
def _load_page_recipes():
    import glob
    import importlib

    here = os.path.dirname(os.path.abspath(__file__))
    owners = dict.fromkeys(RECIPES, "art.py")
    for path in sorted(glob.glob(os.path.join(here, "art_*.py"))):
        module_name = os.path.splitext(os.path.basename(path))[0]
        module = importlib.import_module(module_name)
        for name, value in vars(module).items():
            if name.endswith("_RECIPES") and isinstance(value, dict):
                # A second recipe of one name would silently redraw the first one's images.
                for recipe in value:
                    if recipe in owners:
                        fail("recipe '%s' of %s.py is already drawn by %s" % (recipe, module_name, owners[recipe]))
                    owners[recipe] = module_name + ".py"
                RECIPES.update(value)


_load_page_recipes()
