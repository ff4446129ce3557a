#!/usr/bin/env python3
"""Draws the demo company's logo, logotipo.png (400 x 200 pixels, transparent
around a rounded navy plate with three rising bars and an orange ring).

Usage: make_logo.py <logotipo.png>"""
import struct
import sys
import zlib

W, H, SS = 400, 200, 4  # size and supersampling per axis
NAVY, WHITE, ORANGE = (0x1F, 0x3A, 0x68), (0xFF, 0xFF, 0xFF), (0xF2, 0x8C, 0x28)


def inside_rounded(x, y, x0, y0, x1, y1, r):
    if not (x0 <= x < x1 and y0 <= y < y1):
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def colour_at(x, y):
    """The colour at a sample point, or None outside the logo."""
    if not inside_rounded(x, y, 0, 0, W, H, 30):
        return None
    for left, height in ((40, 60), (100, 100), (160, 140)):
        if left <= x < left + 40 and 170 - height <= y < 170:
            return WHITE
    d2 = (x - 300) ** 2 + (y - 100) ** 2
    if 38 ** 2 <= d2 <= 60 ** 2:
        return ORANGE
    return NAVY


def pixels():
    rows = []
    for py in range(H):
        row = bytearray([0])  # filter: none
        for px in range(W):
            r = g = b = a = 0
            for sy in range(SS):
                for sx in range(SS):
                    c = colour_at(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS)
                    if c:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            if a:
                row += bytes((r // a, g // a, b // a, 255 * a // (SS * SS)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def main():
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(pixels(), 9)) + chunk(b"IEND", b""))
    with open(sys.argv[1], "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
