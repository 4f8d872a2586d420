#!/usr/bin/env python3
"""Packs the program icon's PNG sizes (resources/icons/glintwell-*.png) into the Windows icon
resources/windows/glintwell.ico: 16, 32 and 48 pixels as 32-bit bitmaps with an AND mask (what
every icon reader takes), 256 pixels as PNG (what Windows expects for that size).

Python's standard library only; the .ico is committed, so building does not need this script.
"""
import pathlib
import struct
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
ICONS = ROOT / "resources" / "icons"
OUT = ROOT / "resources" / "windows" / "glintwell.ico"
BITMAP_SIZES = (16, 32, 48)
PNG_SIZES = (256,)


def read_png_rgba(data):
    """Decodes a non-interlaced 8-bit RGBA PNG into rows of RGBA bytes."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour == 6 and interlace == 0, "needs 8-bit RGBA, not interlaced"
    raw = zlib.decompress(idat)
    stride, bpp = width * 4, 4
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - bpp] if i >= bpp else 0
            up = prev[i]
            upleft = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - upleft
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - upleft)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else upleft)
                line[i] = (line[i] + pred) & 0xFF
        rows.append(bytes(line))
        prev = line
    return width, height, rows


def bitmap_entry(png):
    """A 32-bit BGRA DIB, bottom row first, then a 1-bit AND mask (1 = transparent)."""
    width, height, rows = read_png_rgba(png)
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels, mask = bytearray(), bytearray()
    mask_stride = ((width + 31) // 32) * 4
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x in range(width):
            r, g, b, a = row[4 * x:4 * x + 4]
            pixels += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return width, height, bytes(header + pixels + mask)


def main():
    entries = []
    for size in BITMAP_SIZES:
        entries.append(bitmap_entry((ICONS / f"glintwell-{size}.png").read_bytes()))
    for size in PNG_SIZES:
        entries.append((size, size, (ICONS / f"glintwell-{size}.png").read_bytes()))
    out = bytearray(struct.pack("<HHH", 0, 1, len(entries)))
    offset = 6 + 16 * len(entries)
    for width, height, image in entries:
        out += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    for _, _, image in entries:
        out += image
    OUT.write_bytes(out)
    print(f"Wrote {OUT.relative_to(ROOT)} ({len(entries)} sizes, {len(out)} bytes)")


if __name__ == "__main__":
    main()
