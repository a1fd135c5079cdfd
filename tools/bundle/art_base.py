"""Drawing recipes of the base hub's art: the green upgrade arrow, the scaffold of a building
under construction, the toast's ribbon and the "coming soon" sign."""

from art import OUTLINE, box, canvas, color_option, ellipse, finish, line, polygon

GREEN = (70, 190, 60, 255)
WOOD = (150, 102, 56, 255)


def draw_arrow(width, height, options, where):
    """A thick arrow pointing right (the code turns it), green with a light edge."""
    fill = color_option(options, "color", GREEN, where)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    shape = [(w * 0.06, h * 0.36), (w * 0.56, h * 0.36), (w * 0.56, h * 0.1), (w * 0.95, h * 0.5),
             (w * 0.56, h * 0.9), (w * 0.56, h * 0.64), (w * 0.06, h * 0.64)]
    polygon(draw, shape, fill, outline=OUTLINE, width=2)
    line(draw, [(w * 0.1, h * 0.42), (w * 0.58, h * 0.42)], (190, 250, 170, 255), max(1.0, h * 0.05))
    return finish(image, width, height)


def draw_scaffold(width, height, options, where):
    """A building site: a half-raised stone base behind a timber scaffold, with a crane arm
    that the animation's frames swing (option step=0 or 1)."""
    step = int(options.get("step", "0"))
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    box(draw, w * 0.12, h * 0.55, w * 0.88, h * 0.95, (168, 152, 120, 255), width=2)
    for row in range(3):
        y = h * (0.6 + 0.11 * row)
        line(draw, [(w * 0.12, y), (w * 0.88, y)], (120, 108, 90, 255), 1.5)
    for x in (0.16, 0.38, 0.62, 0.84):
        line(draw, [(w * x, h * 0.2), (w * x, h * 0.95)], WOOD, max(2.0, w * 0.035))
    for y in (0.3, 0.52):
        line(draw, [(w * 0.14, h * y), (w * 0.86, h * y)], WOOD, max(2.0, w * 0.03))
    line(draw, [(w * 0.16, h * 0.52), (w * 0.38, h * 0.3), (w * 0.62, h * 0.52), (w * 0.84, h * 0.3)], WOOD, 2.0)
    tip = (w * (0.72 if step == 0 else 0.58), h * 0.08)
    line(draw, [(w * 0.3, h * 0.12), tip], (200, 160, 40, 255), max(2.0, w * 0.03))
    line(draw, [tip, (tip[0], h * (0.3 if step == 0 else 0.24))], OUTLINE, 1.0)
    box(draw, tip[0] - w * 0.05, h * (0.3 if step == 0 else 0.24), tip[0] + w * 0.05, h * (0.38 if step == 0 else 0.32),
        (150, 140, 130, 255), width=1)
    return finish(image, width, height)


def draw_ribbon(width, height, options, where):
    """The toast's dark ribbon with folded ends."""
    fill = color_option(options, "color", (30, 24, 20, 220), where)
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    polygon(draw, [(0, h * 0.15), (w * 0.08, h * 0.5), (0, h * 0.85), (w * 0.12, h * 0.85), (w * 0.12, h * 0.15)],
            (20, 16, 12, 220), outline=None, width=0)
    polygon(draw, [(w, h * 0.15), (w * 0.92, h * 0.5), (w, h * 0.85), (w * 0.88, h * 0.85), (w * 0.88, h * 0.15)],
            (20, 16, 12, 220), outline=None, width=0)
    box(draw, w * 0.1, h * 0.05, w * 0.9, h * 0.95, fill, outline=(200, 170, 90, 255), width=1, radius=h * 0.2)
    return finish(image, width, height)


def draw_sign(width, height, options, where):
    """A wooden signpost with a hammer on its board: what is still being built."""
    image, draw = canvas(width, height)
    w, h = float(width), float(height)
    box(draw, w * 0.45, h * 0.45, w * 0.55, h * 0.95, WOOD, width=2)
    box(draw, w * 0.1, h * 0.12, w * 0.9, h * 0.55, (196, 150, 90, 255), width=2, radius=w * 0.04)
    line(draw, [(w * 0.3, h * 0.45), (w * 0.62, h * 0.22)], (110, 80, 50, 255), max(2.0, w * 0.05))
    box(draw, w * 0.56, h * 0.16, w * 0.74, h * 0.28, (120, 120, 130, 255), width=1)
    ellipse(draw, w * 0.16, h * 0.2, w * 0.24, h * 0.28, (150, 120, 80, 255), outline=None, width=0)
    return finish(image, width, height)


BASE_RECIPES = {"arrow": draw_arrow, "scaffold": draw_scaffold, "ribbon": draw_ribbon, "sign": draw_sign}
