#!/usr/bin/env python3
"""Makes the side picture of the installer's welcome and finish pages (164 x 314 pixels, a
24-bit BMP as NSIS takes it) from Glintwell's icon: the icon's 256 x 256 picture, halved,
on white, in the upper part of the side. Standard library only.

    make-side-picture.py ICON.ico SIDE.bmp
"""

import importlib.util
import pathlib
import struct
import sys

WIDTH, HEIGHT = 164, 314
TOP = 48  # the icon's distance from the top
BACKGROUND = (255, 255, 255)


def largest_png(ico):
    """The PNG-compressed picture of the icon with the most pixels."""
    count = struct.unpack_from("<H", ico, 4)[0]
    best = None
    for i in range(count):
        w, h, _, _, _, _, size, offset = struct.unpack_from("<BBBBHHII", ico, 6 + 16 * i)
        data = ico[offset:offset + size]
        if data.startswith(b"\x89PNG\r\n\x1a\n"):
            pixels = (w or 256) * (h or 256)
            if best is None or pixels > best[0]:
                best = (pixels, data)
    if best is None:
        sys.exit("the icon holds no PNG picture")
    return best[1]


def decode_png(png):
    """(width, height, rows of RGBA tuples) of the icon's 8-bit RGBA PNG, read by the reader
    that packs the icon (scripts/make-windows-icon.py)."""
    script = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "make-windows-icon.py"
    spec = importlib.util.spec_from_file_location("make_windows_icon", script)
    icon_tools = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(icon_tools)
    width, height, rows = icon_tools.read_png_rgba(png)
    return width, height, [[tuple(row[4 * x:4 * x + 4]) for x in range(width)] for row in rows]


def halved(width, height, rows):
    """Each 2 x 2 block as one pixel, weighted by its alpha."""
    out = []
    for y in range(0, height - 1, 2):
        line = []
        for x in range(0, width - 1, 2):
            block = [rows[y][x], rows[y][x + 1], rows[y + 1][x], rows[y + 1][x + 1]]
            alpha = sum(p[3] for p in block)
            if alpha == 0:
                line.append((0, 0, 0, 0))
                continue
            line.append(tuple((sum(p[i] * p[3] for p in block) + alpha // 2) // alpha
                              for i in range(3)) + ((alpha + 2) // 4,))
        out.append(line)
    return out


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as f:
        width, height, rows = decode_png(largest_png(f.read()))
    icon = halved(width, height, rows)
    side = [[BACKGROUND] * WIDTH for _ in range(HEIGHT)]
    left = (WIDTH - len(icon[0])) // 2
    for y, line in enumerate(icon):
        for x, (r, g, b, a) in enumerate(line):
            if 0 <= TOP + y < HEIGHT and 0 <= left + x < WIDTH:
                side[TOP + y][left + x] = tuple(
                    (c * a + k * (255 - a) + 127) // 255 for c, k in zip((r, g, b), BACKGROUND))
    row_size = (WIDTH * 3 + 3) // 4 * 4
    pixels = bytearray()
    for line in reversed(side):  # a BMP's rows go bottom up
        for r, g, b in line:
            pixels += bytes((b, g, r))
        pixels += bytes(row_size - WIDTH * 3)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(sys.argv[2], "wb") as f:
        f.write(header + info + pixels)


if __name__ == "__main__":
    main()
