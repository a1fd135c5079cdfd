"""Drawing recipes of the small things that fall across the monthly event's popup and the
battle: a drop of water and a ball of fur, each shaded and lit from the upper left."""

import math

from art import color_option, canvas, darker, ellipse, finish, line, polygon


def draw_drop(width, height, options, where):
    """A drop of water, point up, darker at its foot, with a shine on its upper left."""
    fill = color_option(options, "color", (112, 192, 255, 255), where)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    points = [(w * 0.5, h * 0.04)]
    for i in range(25):
        t = math.pi * i / 24
        points.append((w * 0.5 + math.cos(t) * w * 0.34, h * 0.62 + math.sin(t) * h * 0.32))
    polygon(draw, points, fill, outline=darker(fill, 0.6), width=1)
    ellipse(draw, w * 0.3, h * 0.7, w * 0.72, h * 0.9, darker(fill, 0.82), outline=None, width=0)
    ellipse(draw, w * 0.32, h * 0.46, w * 0.46, h * 0.66, (255, 255, 255, 220), outline=None, width=0)
    return finish(image, width, height)


def draw_furball(width, height, options, where):
    """A round tuft of fur: a ball with darker strands standing out around it and a lit top."""
    fill = color_option(options, "color", (160, 128, 96, 255), where)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    strand = darker(fill, 0.6)
    for i in range(16):
        t = math.pi * 2 * i / 16
        line(draw, [(w * 0.5 + math.cos(t) * w * 0.28, h * 0.5 + math.sin(t) * h * 0.28),
                    (w * 0.5 + math.cos(t) * w * 0.46, h * 0.5 + math.sin(t) * h * 0.46)], strand, max(1.0, w / 16))
    ellipse(draw, w * 0.18, h * 0.18, w * 0.82, h * 0.82, fill, outline=strand, width=1)
    ellipse(draw, w * 0.3, h * 0.26, w * 0.56, h * 0.46, (214, 186, 150, 255),
            outline=None, width=0)
    return finish(image, width, height)


DROPS_RECIPES = {
    "drop": draw_drop,
    "furball": draw_furball,
}
