#!/usr/bin/env python3
"""Writes payload/icon.ico: the desktop manager's icon, a red figure on a transparent background.

The file holds ten images, smallest first: nine 32-bit bitmaps (16 to 128 px) and a 256 px PNG.
Every size is drawn from the same shapes, so small sizes are not scaled-down copies.

Usage: make_icon.py [output path]   (default: payload/icon.ico next to this script's folder)
"""

import os
import struct
import sys

sys.dont_write_bytecode = True  # keep the source folder free of caches
import raster  # noqa: E402

BITMAP_SIZES = (16, 24, 32, 48, 64, 72, 80, 96, 128)
PNG_SIZE = 256

# Shapes in units of the icon's side: a head above a bust with rounded shoulders.
# The figures fall on whole pixels at 16 px, where blurred edges would show most.
HEAD = (0.5, 0.25, 0.1875)  # centre x, centre y, radius
BODY = (0.1875, 0.5, 0.8125, 0.875)  # left, top, right, bottom
BODY_RADII = (0.1875, 0.1875, 0.0625, 0.0625)  # top-left, top-right, bottom-right, bottom-left

TOP_COLOUR = (0xEF, 0x44, 0x44)
BOTTOM_COLOUR = (0xC0, 0x1C, 0x1C)


def figure_distance(x, y, size):
    """Signed distance in pixels from pixel-space point (x, y) to the figure at `size` px."""
    u, v = x / size, y / size
    cx, cy, r = HEAD
    head = ((u - cx) ** 2 + (v - cy) ** 2) ** 0.5 - r
    body = raster.round_box_distance(u, v, *BODY, BODY_RADII)
    return min(head, body) * size


def render(size):
    """RGBA rows, top to bottom."""
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            alpha = raster.coverage(figure_distance(x + 0.5, y + 0.5, size))
            if alpha == 0.0:
                row += b"\0\0\0\0"
                continue
            t = (y + 0.5) / size
            colour = [round(a + (b - a) * t) for a, b in zip(TOP_COLOUR, BOTTOM_COLOUR)]
            row += bytes(colour) + bytes((round(alpha * 255),))
        rows.append(bytes(row))
    return rows


def bitmap_image(size, rows):
    """A 32-bit icon bitmap: header, BGRA rows bottom-up, then the AND mask rows bottom-up."""
    mask_stride = (size + 31) // 32 * 4
    colour = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x in range(size):
            r, g, b, a = row[4 * x:4 * x + 4]
            colour += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    pixels = bytes(colour) + bytes(mask)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(pixels), 0, 0, 0, 0)
    return header + pixels


def icon_file(images):
    """The icon container for (size, data) pairs, images stored back to back after the directory."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory = bytearray()
    for size, data in images:
        side = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return header + bytes(directory) + b"".join(data for _, data in images)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(os.path.dirname(here), "payload", "icon.ico")
    output = sys.argv[1] if len(sys.argv) > 1 else default
    images = [(size, bitmap_image(size, render(size))) for size in BITMAP_SIZES]
    images.append((PNG_SIZE, raster.png_rgba(PNG_SIZE, PNG_SIZE, render(PNG_SIZE))))
    data = icon_file(images)
    with open(output, "wb") as f:
        f.write(data)
    for size, image in images:
        print(f"{size:4} px: {len(image)} bytes")
    print(f"{output}: {len(data)} bytes")


if __name__ == "__main__":
    main()
