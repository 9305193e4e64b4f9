#!/usr/bin/env python3
"""Writes the updater's icon (a white arrow pointing down into a tray on a blue tile) as an
.ico file with 16, 32 and 48 pixel images: make_icon.py OUT.ico"""
import struct
import sys

SIZES = (16, 32, 48)
BLUE = (0x2B, 0x6C, 0xC4)
WHITE = (0xFF, 0xFF, 0xFF)


def pixel(size, x, y):
    """BGRA of the pixel at (x, y), y counted from the top, in a picture drawn on a 16-unit
    grid."""
    u = (x + 0.5) * 16 / size
    v = (y + 0.5) * 16 / size
    # The tile: a square with corners cut round by a radius of 3 units.
    cx = min(max(u, 3), 13)
    cy = min(max(v, 3), 13)
    if (u - cx) ** 2 + (v - cy) ** 2 > 9:
        return (0, 0, 0, 0)
    shaft = 7 <= u < 9 and 3 <= v < 8
    head = 8 <= v < 11 and abs(u - 8) < 11 - v
    tray = (12 <= v < 13 and 4 <= u < 12) or (10 <= v < 13 and (4 <= u < 5 or 11 <= u < 12))
    r, g, b = WHITE if shaft or head or tray else BLUE
    return (b, g, r, 255)


def image(size):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in reversed(range(size)):  # bottom-up, as bitmaps are stored
        rows.append(b"".join(bytes(pixel(size, x, y)) for x in range(size)))
    mask_row = b"\0" * (((size + 31) // 32) * 4)
    return header + b"".join(rows) + mask_row * size


def main():
    images = [image(s) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()
