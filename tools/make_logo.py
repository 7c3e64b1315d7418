#!/usr/bin/env python3
"""Writes src-ui/public/logo.png: the maker's brand logo, a golden mark and the word TREVANHOLME.

Everything is drawn from the shapes below (standard library only): a golden disc holding a white
two-peaked hill above a wave line, and the word in white strokes of a rounded geometric letter set.

Usage: make_logo.py [output path]   (default: src-ui/public/logo.png in the repository)
"""

import math
import os
import sys
from array import array

sys.dont_write_bytecode = True  # keep the source folder free of caches
import raster  # noqa: E402

WIDTH, HEIGHT = 2391, 531
PIXELS_PER_METRE = 5669

WHITE = (0xFF, 0xFF, 0xFF)
GOLD = (0xF5, 0xB8, 0x1C)

MARK_CENTRE = (265.0, 265.5)
MARK_RADIUS = 238.0

# Letters in units of the cap height: (advance width, strokes). A stroke is ("line", x0, y0, x1, y1)
# or ("arc", cx, cy, radius, start angle, sweep) with angles in degrees, y pointing down.
LETTERS = {
    "T": (0.70, [("line", 0.0, 0.0, 0.70, 0.0), ("line", 0.35, 0.0, 0.35, 1.0)]),
    "R": (0.62, [("line", 0.0, 0.0, 0.0, 1.0), ("line", 0.0, 0.0, 0.33, 0.0),
                 ("arc", 0.33, 0.25, 0.25, -90.0, 180.0), ("line", 0.33, 0.5, 0.0, 0.5),
                 ("line", 0.30, 0.5, 0.62, 1.0)]),
    "E": (0.54, [("line", 0.0, 0.0, 0.0, 1.0), ("line", 0.0, 0.0, 0.54, 0.0),
                 ("line", 0.0, 0.5, 0.46, 0.5), ("line", 0.0, 1.0, 0.54, 1.0)]),
    "V": (0.76, [("line", 0.0, 0.0, 0.38, 1.0), ("line", 0.38, 1.0, 0.76, 0.0)]),
    "A": (0.80, [("line", 0.0, 1.0, 0.40, 0.0), ("line", 0.40, 0.0, 0.80, 1.0),
                 ("line", 0.17, 0.64, 0.63, 0.64)]),
    "N": (0.66, [("line", 0.0, 1.0, 0.0, 0.0), ("line", 0.0, 0.0, 0.66, 1.0),
                 ("line", 0.66, 1.0, 0.66, 0.0)]),
    "H": (0.64, [("line", 0.0, 0.0, 0.0, 1.0), ("line", 0.64, 0.0, 0.64, 1.0),
                 ("line", 0.0, 0.5, 0.64, 0.5)]),
    "O": (1.00, [("arc", 0.5, 0.5, 0.5, 0.0, 360.0)]),
    "L": (0.52, [("line", 0.0, 0.0, 0.0, 1.0), ("line", 0.0, 1.0, 0.52, 1.0)]),
    "M": (0.88, [("line", 0.0, 1.0, 0.0, 0.0), ("line", 0.0, 0.0, 0.44, 0.66),
                 ("line", 0.44, 0.66, 0.88, 0.0), ("line", 0.88, 0.0, 0.88, 1.0)]),
}
WORD = "TREVANHOLME"
WORD_LEFT, WORD_RIGHT = 590.0, 2350.0
STROKE = 0.25  # stroke width, in cap heights
SPACING = 0.24  # gap between the outer edges of neighbouring letters, in cap heights


class Shape:
    """One colour filling the union of some primitives; `parts` are (distance function, bbox)."""

    def __init__(self, colour):
        self.colour = colour
        self.parts = []

    def add(self, distance, bbox):
        self.parts.append((distance, bbox))

    def bbox(self):
        boxes = [box for _, box in self.parts]
        return (min(b[0] for b in boxes), min(b[1] for b in boxes),
                max(b[2] for b in boxes), max(b[3] for b in boxes))

    def distance(self, x, y):
        return min(distance(x, y) for distance, _ in self.parts)


def add_line(shape, ax, ay, bx, by, half):
    shape.add(lambda x, y: raster.segment_distance(x, y, ax, ay, bx, by) - half,
              (min(ax, bx) - half, min(ay, by) - half, max(ax, bx) + half, max(ay, by) + half))


def add_arc(shape, cx, cy, radius, start, sweep, half):
    a, s = math.radians(start), math.radians(sweep)
    reach = radius + half
    shape.add(lambda x, y: raster.arc_distance(x, y, cx, cy, radius, a, s) - half,
              (cx - reach, cy - reach, cx + reach, cy + reach))


def mark_shapes():
    cx, cy = MARK_CENTRE
    disc = Shape(GOLD)
    disc.add(lambda x, y: math.hypot(x - cx, y - cy) - MARK_RADIUS,
             (cx - MARK_RADIUS, cy - MARK_RADIUS, cx + MARK_RADIUS, cy + MARK_RADIUS))

    hill = Shape(WHITE)
    peaks = [(cx - 170, cy + 95), (cx - 62, cy - 92), (cx - 12, cy - 22), (cx + 58, cy - 135),
             (cx + 172, cy + 95)]
    xs, ys = [p[0] for p in peaks], [p[1] for p in peaks]
    hill.add(lambda x, y: raster.polygon_distance(x, y, peaks), (min(xs), min(ys), max(xs), max(ys)))

    wave = Shape(WHITE)
    steps, span, amplitude, half = 48, 150.0, 13.0, 11.0
    points = [(cx - span + 2 * span * i / steps,
               cy + 152 + amplitude * math.sin(4 * math.pi * i / steps)) for i in range(steps + 1)]
    for (ax, ay), (bx, by) in zip(points, points[1:]):
        add_line(wave, ax, ay, bx, by, half)
    return [disc, hill, wave]


def word_shapes():
    advances = [LETTERS[c][0] + STROKE for c in WORD]
    cap = (WORD_RIGHT - WORD_LEFT) / (sum(advances) + SPACING * (len(WORD) - 1))
    half = STROKE * cap / 2.0
    top = MARK_CENTRE[1] - cap / 2.0
    x = WORD_LEFT + half
    shapes = []
    for c, advance in zip(WORD, advances):
        shape = Shape(WHITE)
        for stroke in LETTERS[c][1]:
            if stroke[0] == "line":
                _, x0, y0, x1, y1 = stroke
                add_line(shape, x + x0 * cap, top + y0 * cap, x + x1 * cap, top + y1 * cap, half)
            else:
                _, ax, ay, r, start, sweep = stroke
                add_arc(shape, x + ax * cap, top + ay * cap, r * cap, start, sweep, half)
        shapes.append(shape)
        x += (advance + SPACING) * cap
    return shapes


def render(shapes):
    """Composites the shapes in order; returns RGBA rows, top to bottom."""
    premultiplied = [array("d", bytes(8 * WIDTH * HEIGHT)) for _ in range(4)]
    red, green, blue, alpha = premultiplied
    for shape in shapes:
        left, top, right, bottom = shape.bbox()
        r, g, b = (v / 255.0 for v in shape.colour)
        for y in range(max(0, int(top) - 1), min(HEIGHT, int(bottom) + 2)):
            for x in range(max(0, int(left) - 1), min(WIDTH, int(right) + 2)):
                c = raster.coverage(shape.distance(x + 0.5, y + 0.5))
                if c == 0.0:
                    continue
                i = y * WIDTH + x
                keep = 1.0 - c
                red[i] = c * r + keep * red[i]
                green[i] = c * g + keep * green[i]
                blue[i] = c * b + keep * blue[i]
                alpha[i] = c + keep * alpha[i]
    rows = []
    for y in range(HEIGHT):
        row = bytearray(4 * WIDTH)
        for x in range(WIDTH):
            i = y * WIDTH + x
            a = alpha[i]
            if round(255 * a) == 0:
                continue
            row[4 * x:4 * x + 4] = bytes((round(255 * red[i] / a), round(255 * green[i] / a),
                                          round(255 * blue[i] / a), round(255 * a)))
        rows.append(bytes(row))
    return rows


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(os.path.dirname(here), "src-ui", "public", "logo.png")
    output = sys.argv[1] if len(sys.argv) > 1 else default
    rows = render(mark_shapes() + word_shapes())
    transparent = sum(row[3::4].count(0) for row in rows)
    data = raster.png_rgba(WIDTH, HEIGHT, rows, PIXELS_PER_METRE)
    os.makedirs(os.path.dirname(output), exist_ok=True)
    with open(output, "wb") as f:
        f.write(data)
    print(f"{output}: {len(data)} bytes, {transparent / (WIDTH * HEIGHT):.1%} fully transparent")


if __name__ == "__main__":
    main()
