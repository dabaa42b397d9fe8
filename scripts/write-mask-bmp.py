#!/usr/bin/env python3
"""Writes 1-bit BMP masks given row by row: '#' is a set pixel (black), '.'
an unset one (white).

    write-mask-bmp.py OUT.bmp ROW [ROW ...]
"""
import struct
import sys


def write_mask(path, rows):
    width, height = len(rows[0]), len(rows)
    stride = ((width + 31) // 32) * 4
    pixels = b""
    for row in reversed(rows):  # bottom-up
        bits = 0
        for x, c in enumerate(row):
            if c == ".":  # palette 1 = white; 0 = black, the set pixels
                bits |= 1 << (stride * 8 - 1 - x)
        pixels += bits.to_bytes(stride, "big")
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    offset = 14 + 40 + len(palette)
    header = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 1, 0, len(pixels), 2835, 2835, 2, 2)
    with open(path, "wb") as out:
        out.write(header + info + palette + pixels)


if __name__ == "__main__":
    write_mask(sys.argv[1], sys.argv[2:])
