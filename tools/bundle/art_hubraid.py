"""Drawing recipes of the base hub's raid pages: the shield that keeps raiders away, the
crossed swords of a revenge and the scroll of the defence record's rows."""

from art import OUTLINE, box, canvas, color_option, ellipse, finish, line, polygon

STEEL = (190, 198, 210, 255)
BLUE = (52, 96, 190, 255)
GOLD = (226, 186, 60, 255)


def draw_shield(width, height, options, where):
    """A heater shield: a steel rim round a coloured field with a gold cross and a boss."""
    field = color_option(options, "color", BLUE, where)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)

    def outline(inset):
        return [(w * (0.1 + inset), h * (0.08 + inset)), (w * (0.9 - inset), h * (0.08 + inset)),
                (w * (0.9 - inset), h * (0.45)), (w * 0.5, h * (0.95 - inset * 1.4)),
                (w * (0.1 + inset), h * 0.45)]

    polygon(draw, outline(0.0), STEEL, outline=OUTLINE, width=2)
    polygon(draw, outline(0.07), field, outline=OUTLINE, width=1)
    line(draw, [(w * 0.5, h * 0.16), (w * 0.5, h * 0.82)], GOLD, max(2.0, w * 0.08))
    line(draw, [(w * 0.2, h * 0.36), (w * 0.8, h * 0.36)], GOLD, max(2.0, w * 0.08))
    ellipse(draw, w * 0.42, h * 0.29, w * 0.58, h * 0.43, (240, 214, 110, 255), width=1)
    line(draw, [(w * 0.2, h * 0.14), (w * 0.3, h * 0.14)], (240, 244, 250, 255), max(1.0, w * 0.03))
    return finish(image, width, height)


def _sword(draw, w, h, start, end, guard):
    line(draw, [start, end], (150, 158, 172, 255), max(3.0, w * 0.09))
    line(draw, [start, end], (230, 236, 244, 255), max(1.0, w * 0.03))
    line(draw, [guard[0], guard[1]], GOLD, max(2.0, w * 0.07))


def draw_swords(width, height, options, where):
    """Two crossed swords, blades up, with gold guards and brown grips."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    for flip in (False, True):
        x = (lambda v: w - v) if flip else (lambda v: v)
        tip, hilt = (x(w * 0.12), h * 0.1), (x(w * 0.76), h * 0.74)
        _sword(draw, w, h, tip, hilt, [(x(w * 0.64), h * 0.82), (x(w * 0.86), h * 0.6)])
        line(draw, [hilt, (x(w * 0.88), h * 0.88)], (110, 70, 36, 255), max(2.0, w * 0.08))
        ellipse(draw, x(w * 0.88) - w * 0.05, h * 0.83, x(w * 0.88) + w * 0.05, h * 0.93, GOLD, width=1)
    return finish(image, width, height)


def draw_recordrow(width, height, options, where):
    """A parchment strip with rolled ends: the row of one raid in the defence record."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    paper = (232, 214, 170, 255)
    box(draw, w * 0.03, h * 0.08, w * 0.97, h * 0.92, paper, outline=OUTLINE, width=2, radius=h * 0.08)
    for x0 in (0.0, w * 0.94):
        box(draw, x0, h * 0.02, x0 + w * 0.06, h * 0.98, (200, 174, 120, 255), outline=OUTLINE, width=2,
            radius=w * 0.02)
    for row in range(3):
        y = h * (0.3 + 0.2 * row)
        line(draw, [(w * 0.1, y), (w * 0.9, y)], (214, 192, 144, 255), max(1.0, h * 0.015))
    return finish(image, width, height)


HUBRAID_RECIPES = {"shield": draw_shield, "swords": draw_swords, "recordrow": draw_recordrow}
