#!/usr/bin/env python3
"""Draws the eight icons of the image list (PIC/1.ICO .. PIC/8.ICO) from simple vector shapes.

Each icon is a list of filled shapes in a 1 x 1 square, painted in order and sampled 4 x 4 per
pixel, then written as a Windows icon file with 16, 32 and 48 pixel images (32-bit BGRA bitmaps
with an AND mask). Run: python3 tools/make-icons/make_icons.py appdir/PIC
"""
import math
import struct
import sys
from pathlib import Path

SIZES = (16, 32, 48)
SAMPLES = 4


# Shapes: inside(x, y) tests in the unit square, y pointing down.
def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, inner, outer, start_deg=0.0, end_deg=360.0):
    def inside(x, y):
        d2 = (x - cx) ** 2 + (y - cy) ** 2
        if not inner * inner <= d2 <= outer * outer:
            return False
        angle = math.degrees(math.atan2(cy - y, x - cx)) % 360.0
        return start_deg <= angle <= end_deg
    return inside


def rounded_rect(x0, y0, x1, y1, radius=0.0):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        nx = min(max(x, x0 + radius), x1 - radius)
        ny = min(max(y, y0 + radius), y1 - radius)
        return (x - nx) ** 2 + (y - ny) ** 2 <= radius * radius
    return inside


def segment(ax, ay, bx, by, width):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2
    return inside


def polygon(points):
    def inside(x, y):
        result = False
        for i, (ax, ay) in enumerate(points):
            bx, by = points[i - 1]
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                result = not result
        return result
    return inside


WHITE = (255, 255, 255, 255)

ICONS = {
    # 1: the server's emblem, window and tray: radio waves rising from a node on a teal tile.
    1: [
        (rounded_rect(0.04, 0.04, 0.96, 0.96, 0.2), (22, 128, 140, 255)),
        (ring(0.5, 0.72, 0.30, 0.39, 35, 145), WHITE),
        (ring(0.5, 0.72, 0.14, 0.23, 35, 145), WHITE),
        (circle(0.5, 0.72, 0.08), WHITE),
    ],
    # 2: the coordinator (CD): a mast on a base with waves on both sides.
    2: [
        (rounded_rect(0.28, 0.82, 0.72, 0.94, 0.04), (120, 70, 20, 255)),
        (polygon([(0.44, 0.84), (0.56, 0.84), (0.52, 0.30), (0.48, 0.30)]), (200, 100, 20, 255)),
        (circle(0.5, 0.26, 0.08), (240, 140, 30, 255)),
        (ring(0.5, 0.26, 0.18, 0.25, 120, 240), (240, 140, 30, 255)),
        (ring(0.5, 0.26, 0.18, 0.25, 0, 60), (240, 140, 30, 255)),
        (ring(0.5, 0.26, 0.18, 0.25, 300, 360), (240, 140, 30, 255)),
    ],
    # 3: a relay node (RD): a green hub linked to three smaller nodes.
    3: [
        (segment(0.5, 0.5, 0.16, 0.2, 0.07), (40, 120, 50, 255)),
        (segment(0.5, 0.5, 0.84, 0.2, 0.07), (40, 120, 50, 255)),
        (segment(0.5, 0.5, 0.5, 0.88, 0.07), (40, 120, 50, 255)),
        (circle(0.16, 0.2, 0.1), (60, 170, 70, 255)),
        (circle(0.84, 0.2, 0.1), (60, 170, 70, 255)),
        (circle(0.5, 0.86, 0.1), (60, 170, 70, 255)),
        (circle(0.5, 0.5, 0.2), (30, 140, 50, 255)),
        (circle(0.5, 0.5, 0.08), WHITE),
    ],
    # 4: a PDA: a handset with a screen and keys.
    4: [
        (rounded_rect(0.22, 0.04, 0.78, 0.96, 0.1), (55, 60, 70, 255)),
        (rounded_rect(0.3, 0.12, 0.7, 0.52, 0.03), (150, 210, 240, 255)),
    ] + [
        (rounded_rect(0.31 + col * 0.14, 0.6 + row * 0.11, 0.41 + col * 0.14, 0.67 + row * 0.11, 0.02),
         (200, 200, 205, 255))
        for row in range(3) for col in range(3)
    ],
    # 5: other devices: a question mark on a grey disc.
    5: [
        (circle(0.5, 0.5, 0.46), (130, 130, 140, 255)),
        (ring(0.5, 0.38, 0.1, 0.19, 0, 200), WHITE),
        (ring(0.5, 0.38, 0.1, 0.19, 300, 360), WHITE),
        (rounded_rect(0.45, 0.5, 0.55, 0.66, 0.02), WHITE),
        (segment(0.5, 0.54, 0.6, 0.45, 0.1), WHITE),
        (circle(0.5, 0.78, 0.06), WHITE),
    ],
    # 6: status panel 1: information, an "i" on a blue disc.
    6: [
        (circle(0.5, 0.5, 0.46), (30, 100, 200, 255)),
        (circle(0.5, 0.27, 0.075), WHITE),
        (rounded_rect(0.43, 0.4, 0.57, 0.8, 0.03), WHITE),
    ],
    # 7: status panel 2: a link in order, a tick on a green disc.
    7: [
        (circle(0.5, 0.5, 0.46), (40, 150, 70, 255)),
        (segment(0.26, 0.52, 0.43, 0.7, 0.12), WHITE),
        (segment(0.43, 0.7, 0.75, 0.32, 0.12), WHITE),
    ],
    # 8: status panel 3: the time, a clock face.
    8: [
        (circle(0.5, 0.5, 0.46), (200, 150, 20, 255)),
        (circle(0.5, 0.5, 0.37), (255, 245, 215, 255)),
        (segment(0.5, 0.5, 0.5, 0.22, 0.07), (60, 50, 30, 255)),
        (segment(0.5, 0.5, 0.7, 0.6, 0.07), (60, 50, 30, 255)),
        (circle(0.5, 0.5, 0.05), (60, 50, 30, 255)),
    ],
}


def render(shapes, size):
    """Rows of (r, g, b, a) from top to bottom, straight alpha."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0.0  # premultiplied sum over the samples
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    cr = cg = cb = ca = 0.0
                    for inside, (sr, sg, sb, sa) in shapes:
                        if inside(x, y):
                            alpha = sa / 255.0
                            cr = sr * alpha + cr * (1 - alpha)
                            cg = sg * alpha + cg * (1 - alpha)
                            cb = sb * alpha + cb * (1 - alpha)
                            ca = alpha + ca * (1 - alpha)
                    r, g, b, a = r + cr, g + cg, b + cb, a + ca
            n = SAMPLES * SAMPLES
            alpha = a / n
            if alpha <= 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(r / n / alpha), round(g / n / alpha), round(b / n / alpha), round(alpha * 255)))
        rows.append(row)
    return rows


def bitmap(rows, size):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return header + pixels + bytes(mask)


def icon_file(shapes):
    images = [bitmap(render(shapes, size), size) for size in SIZES]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        data += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return data + b"".join(images)


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else "appdir/PIC")
    folder.mkdir(parents=True, exist_ok=True)
    for number, shapes in sorted(ICONS.items()):
        (folder / f"{number}.ICO").write_bytes(icon_file(shapes))
        print(f"{folder / f'{number}.ICO'}")


if __name__ == "__main__":
    main()
