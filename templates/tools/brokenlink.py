#!/usr/bin/env python3
"""Draws resources/BrokenLink.bmp, the picture a report shows in place of an
image file that is gone: a small framed landscape torn in two by a jagged
crack, with a red cross in its corner.  32 x 32 pixels, 24-bit BMP, so every
reader of the format takes it.

    python3 templates/tools/brokenlink.py resources/BrokenLink.bmp
"""
import struct
import sys

SIZE = 32
WHITE, GREY, DARK = (255, 255, 255), (160, 160, 160), (96, 96, 96)
SKY, HILL, SUN, RED = (170, 205, 240), (90, 160, 80), (240, 200, 60), (210, 30, 30)


def crack_x(y):
    """The column of the tear on row y: a zigzag down the middle."""
    return 15 + abs(y % 8 - 4) - 2


def pixel(x, y):
    # y counts from the top.
    if x in (0, SIZE - 1) or y in (0, SIZE - 1):
        return DARK
    if x in (1, SIZE - 2) or y in (1, SIZE - 2):
        return WHITE
    # A red cross in the top-left corner says the picture is missing.
    if 3 <= x <= 9 and 3 <= y <= 9 and (x - y == 0 or x + y == 12):
        return RED
    if 2 <= x <= 10 and 2 <= y <= 10 and (abs(x - y) == 1 or abs(x + y - 12) == 1):
        return RED
    # The tear: white, one pixel either side of the zigzag, the right half
    # shifted down by two rows as if the picture had split.
    cx = crack_x(y)
    if abs(x - cx) <= 1:
        return WHITE
    sy = y - 2 if x > cx else y
    if sy < 2:
        return WHITE
    if (x - 23) ** 2 + (sy - 8) ** 2 <= 9:
        return SUN
    if sy >= 20 + abs(x - 12) // 3 - (4 if x > 20 else 0):
        return HILL
    return SKY


def bmp():
    row_size = (SIZE * 3 + 3) & ~3
    pixels = bytearray()
    for y in reversed(range(SIZE)):  # BMP rows go from the bottom up
        row = bytearray()
        for x in range(SIZE):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (row_size - len(row))
        pixels += row
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixels), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as out:
        out.write(bmp())
