"""Shared drawing and PNG writing for the image generators (standard library only).

Shapes are signed distance functions in pixel units: negative inside, positive outside. A pixel's
coverage is its distance clamped to a one-pixel ramp around the edge, which gives anti-aliased
edges without supersampling.
"""

import math
import struct
import zlib


def coverage(distance):
    """Fraction of a pixel covered by a shape whose edge lies `distance` pixels away."""
    value = 0.5 - distance
    if value <= 0.0:
        return 0.0
    if value >= 1.0:
        return 1.0
    return value


def segment_distance(px, py, ax, ay, bx, by):
    """Distance from (px, py) to the segment from (ax, ay) to (bx, by)."""
    dx, dy = bx - ax, by - ay
    length_sq = dx * dx + dy * dy
    t = 0.0 if length_sq == 0.0 else ((px - ax) * dx + (py - ay) * dy) / length_sq
    t = min(1.0, max(0.0, t))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def arc_distance(px, py, cx, cy, radius, start, sweep):
    """Distance to a circular arc starting at angle `start` (radians, y down) and turning `sweep`."""
    angle = math.atan2(py - cy, px - cx)
    offset = (angle - start) % (2.0 * math.pi)
    if offset <= sweep:
        return abs(math.hypot(px - cx, py - cy) - radius)
    end = start + sweep
    return min(
        math.hypot(px - cx - radius * math.cos(start), py - cy - radius * math.sin(start)),
        math.hypot(px - cx - radius * math.cos(end), py - cy - radius * math.sin(end)),
    )


def round_box_distance(px, py, left, top, right, bottom, radii):
    """Signed distance to a box with corner radii (top-left, top-right, bottom-right, bottom-left)."""
    cx, cy = (left + right) / 2.0, (top + bottom) / 2.0
    hx, hy = (right - left) / 2.0, (bottom - top) / 2.0
    qx, qy = px - cx, py - cy
    if qy < 0.0:
        radius = radii[0] if qx < 0.0 else radii[1]
    else:
        radius = radii[3] if qx < 0.0 else radii[2]
    dx = abs(qx) - hx + radius
    dy = abs(qy) - hy + radius
    outside = math.hypot(max(dx, 0.0), max(dy, 0.0))
    return min(max(dx, dy), 0.0) + outside - radius


def polygon_distance(px, py, points):
    """Signed distance to a simple polygon given by its corners in order."""
    best = float("inf")
    inside = False
    count = len(points)
    for i in range(count):
        ax, ay = points[i - 1]
        bx, by = points[i]
        best = min(best, segment_distance(px, py, ax, ay, bx, by))
        if (ay > py) != (by > py) and px < ax + (py - ay) * (bx - ax) / (by - ay):
            inside = not inside
    return -best if inside else best


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _filtered_rows(rows, bpp):
    """Each row with the PNG filter whose output has the smallest sum of signed bytes."""
    previous = bytes(len(rows[0])) if rows else b""
    for row in rows:
        candidates = []
        n = len(row)
        sub = bytes((row[i] - (row[i - bpp] if i >= bpp else 0)) & 0xFF for i in range(n))
        up = bytes((row[i] - previous[i]) & 0xFF for i in range(n))
        avg = bytes(
            (row[i] - (((row[i - bpp] if i >= bpp else 0) + previous[i]) >> 1)) & 0xFF
            for i in range(n)
        )
        paeth = bytes(
            (row[i] - _paeth(row[i - bpp] if i >= bpp else 0, previous[i],
                             previous[i - bpp] if i >= bpp else 0)) & 0xFF
            for i in range(n)
        )
        for kind, data in enumerate((bytes(row), sub, up, avg, paeth)):
            score = sum(v if v < 128 else 256 - v for v in data)
            candidates.append((score, kind, data))
        _, kind, data = min(candidates)
        yield bytes((kind,)) + data
        previous = row


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_rgba(width, height, rows, pixels_per_metre=None):
    """A non-interlaced 8-bit RGBA PNG of `rows` (top to bottom, 4 bytes per pixel)."""
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    chunks = [_chunk(b"IHDR", header)]
    if pixels_per_metre is not None:
        chunks.append(_chunk(b"pHYs", struct.pack(">IIB", pixels_per_metre, pixels_per_metre, 1)))
    raw = b"".join(_filtered_rows(rows, 4))
    chunks.append(_chunk(b"IDAT", zlib.compress(raw, 9)))
    chunks.append(_chunk(b"IEND", b""))
    return b"\x89PNG\r\n\x1a\n" + b"".join(chunks)
