#!/usr/bin/env python3
"""Writes the small PNG and JPEG fixtures of the pictures the platform decoders read, into
tests/picture/fixtures/formats/: every kind of PNG (greyscale, palette, colour, with and
without transparency, 8 and 16 bits, low bit depths, interlaced), progressive and
arithmetic-coded JPEGs (libjpeg-turbo's cjpeg, package libjpeg-turbo-progs), and the
files that must be refused: cut files, CMYK and 12-bit JPEGs (written here, DC only).
The files are committed; run this only to change or add one.
    scripts/make-format-fixtures.py
"""

import os
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
OUT = os.path.join(ROOT, "tests", "picture", "fixtures", "formats")
W, H = 37, 23  # odd sizes on purpose


# ---- pictures -------------------------------------------------------------------------

def colour(x, y):
    """A picture with gradients in every channel."""
    return ((x * 255) // (W - 1), (y * 255) // (H - 1), ((x + 2 * y) * 23) % 256)


def alpha(x, y):
    """Opaque, transparent and every step between, across the picture."""
    if x < 4:
        return 0
    if x > W - 5:
        return 255
    return ((x - 4) * 255 // (W - 9) + y * 7) % 256


def low_byte(x, y):
    """The low byte of a 16-bit sample: often 0x80 or more, so rounding would show."""
    return (x * 53 + y * 97 + 128) % 256


# ---- PNG ------------------------------------------------------------------------------

def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_rows(rows, bpp):
    """Each row with one of the five filters in turn, so the decoder meets all of them."""
    out = bytearray()
    prev = bytes(len(rows[0])) if rows else b""
    for i, row in enumerate(rows):
        kind = i % 5
        out.append(kind)
        for j, v in enumerate(row):
            a = row[j - bpp] if j >= bpp else 0
            b = prev[j]
            c = prev[j - bpp] if j >= bpp else 0
            pred = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
            out.append((v - pred) % 256)
        prev = row
    return bytes(out)


def pack_row(samples, depth):
    """Samples of `depth` bits into the bytes of one row."""
    if depth == 8:
        return bytes(samples)
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    out, acc, bits = bytearray(), 0, 0
    for s in samples:
        acc = (acc << depth) | s
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]


def png(name, colour_type, depth, pixel, interlaced=False, extra=b""):
    """pixel(x, y) gives the samples of one pixel (a tuple)."""
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    bpp = max(1, channels * depth // 8)

    def rows_of(xs, ys):
        return [pack_row([s for x in xs for s in pixel(x, y)], depth) for y in ys]

    if interlaced:
        data = b""
        for x0, y0, dx, dy in ADAM7:
            xs, ys = range(x0, W, dx), range(y0, H, dy)
            if len(xs) and len(ys):
                data += filter_rows(rows_of(xs, ys), bpp)
    else:
        data = filter_rows(rows_of(range(W), range(H)), bpp)
    ihdr = struct.pack(">IIBBBBB", W, H, depth, colour_type, 0, 0, 1 if interlaced else 0)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra +
                chunk(b"IDAT", zlib.compress(data, 9)) + chunk(b"IEND", b""))


def grey(x, y):
    r, g, b = colour(x, y)
    return (r + 2 * g + b) // 4


def make_pngs():
    png("rgb8_37x23.png", 2, 8, colour)
    png("rgb16_37x23.png", 2, 16, lambda x, y: tuple(c * 256 + low_byte(x, y) for c in colour(x, y)))
    png("rgba8_37x23.png", 6, 8, lambda x, y: colour(x, y) + (alpha(x, y),))
    png("rgba16_37x23.png", 6, 16, lambda x, y: tuple(
        c * 256 + low_byte(x, y) for c in colour(x, y) + (alpha(x, y),)))
    png("grey8_37x23.png", 0, 8, lambda x, y: (grey(x, y),))
    png("grey16_37x23.png", 0, 16, lambda x, y: (grey(x, y) * 256 + low_byte(x, y),))
    png("grey2_37x23.png", 0, 2, lambda x, y: (grey(x, y) >> 6,))
    png("greyalpha8_37x23.png", 4, 8, lambda x, y: (grey(x, y), alpha(x, y)))
    png("greyalpha16_37x23.png", 4, 16, lambda x, y: (
        grey(x, y) * 256 + low_byte(x, y), alpha(x, y) * 256 + low_byte(y, x)))
    # Colour key transparency: one colour (grey) of the picture is transparent.
    png("grey8_trns_37x23.png", 0, 8, lambda x, y: ((x // 4) * 28,),
        extra=chunk(b"tRNS", struct.pack(">H", 56)))
    png("rgb8_trns_37x23.png", 2, 8, lambda x, y: ((x // 6) * 40, 100, (y // 4) * 50),
        extra=chunk(b"tRNS", struct.pack(">HHH", 80, 100, 100)))
    # Palettes: 8-bit indices with transparency for some entries, 4-bit without.
    palette = [colour(i * 2, i % H) for i in range(16)]
    plte = chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    trns = chunk(b"tRNS", bytes([0, 64, 128, 200, 255, 10]))
    index = lambda x, y: (((x // 3) + (y // 3) * 5) % 16,)
    png("palette8_trns_37x23.png", 3, 8, index, extra=plte + trns)
    png("palette4_37x23.png", 3, 4, index, extra=plte)
    # Interlaced (Adam7).
    png("rgb8_interlaced_37x23.png", 2, 8, colour, interlaced=True)
    png("rgba16_interlaced_37x23.png", 6, 16, lambda x, y: tuple(
        c * 256 + low_byte(x, y) for c in colour(x, y) + (alpha(x, y),)), interlaced=True)
    png("palette2_interlaced_37x23.png", 3, 2, lambda x, y: ((x + y) % 4,), interlaced=True,
        extra=chunk(b"PLTE", bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255])) +
        chunk(b"tRNS", bytes([255, 128])))


# ---- JPEG, DC only --------------------------------------------------------------------

def segment(marker, data):
    return bytes([0xFF, marker]) + struct.pack(">H", len(data) + 2) + data


def dc_only_jpeg(components, precision, frame_marker, adobe):
    """A 16 x 16 JPEG, one 8 x 8 block per component in each MCU, whose blocks hold
    only a DC coefficient (a few flat squares)."""
    size = 16
    out = b"\xFF\xD8"
    if adobe:
        out += segment(0xEE, b"Adobe" + struct.pack(">HHHB", 100, 0, 0, 0))
    out += segment(0xDB, b"\x00" + bytes([8] * 64))
    frame = struct.pack(">BHHB", precision, size, size, components)
    for c in range(components):
        frame += bytes([c + 1, 0x11, 0])
    out += segment(frame_marker, frame)
    # DC table: categories 0 to 11, each a 4-bit code; AC table: only end-of-block, "0".
    out += segment(0xC4, b"\x00" + bytes([0, 0, 0, 12] + [0] * 12) + bytes(range(12)))
    out += segment(0xC4, b"\x10" + bytes([1] + [0] * 15) + b"\x00")
    progressive = frame_marker in (0xC2, 0xCA)
    scan = bytes([components]) + b"".join(bytes([c + 1, 0x00]) for c in range(components))
    scan += bytes([0, 0 if progressive else 63, 0])
    out += segment(0xDA, scan)

    bits = []

    def put(value, count):
        bits.extend((value >> (count - 1 - i)) & 1 for i in range(count))

    pred = [0] * components
    for block in range(4):
        for c in range(components):
            level = (block * 40 + c * 25) % 120 - 60  # within the 8-bit and 12-bit range
            diff = level - pred[c]
            pred[c] = level
            cat = abs(diff).bit_length()
            put(cat, 4)
            if cat:
                put(diff if diff > 0 else diff + (1 << cat) - 1, cat)
            if not progressive:
                put(0, 1)  # end of block
    while len(bits) % 8:
        bits.append(1)
    data = bytearray()
    for i in range(0, len(bits), 8):
        byte = int("".join(map(str, bits[i:i + 8])), 2)
        data.append(byte)
        if byte == 0xFF:
            data.append(0)
    return out + bytes(data) + b"\xFF\xD9"


def make_jpegs():
    with tempfile.TemporaryDirectory() as tmp:
        ppm = os.path.join(tmp, "scene.ppm")
        with open(ppm, "wb") as f:
            subprocess.run(["awk", "-v", "w=83", "-v", "h=61", "-v", "grey=0", "-v", "seed=83",
                            "-f", os.path.join(ROOT, "scripts", "make-scene.awk")], stdout=f,
                           check=True)
        pgm = os.path.join(tmp, "scene.pgm")
        with open(pgm, "wb") as f:
            subprocess.run(["awk", "-v", "w=45", "-v", "h=30", "-v", "grey=1", "-v", "seed=45",
                            "-f", os.path.join(ROOT, "scripts", "make-scene.awk")], stdout=f,
                           check=True)

        def cjpeg(name, source, *options):
            subprocess.run(["cjpeg", "-dct", "int", *options, "-outfile",
                            os.path.join(OUT, name), source], check=True)

        cjpeg("progressive_420_83x61.jpg", ppm, "-progressive", "-quality", "85", "-sample",
              "2x2,1x1,1x1")
        cjpeg("progressive_grey_45x30.jpg", pgm, "-progressive", "-quality", "85")
        cjpeg("arithmetic_444_83x61.jpg", ppm, "-arithmetic", "-quality", "85", "-sample",
              "1x1,1x1,1x1")
        cjpeg("arithmetic_progressive_422_83x61.jpg", ppm, "-arithmetic", "-progressive",
              "-quality", "85", "-sample", "2x1,1x1,1x1")
        # Baseline JPEGs laid out in ways our own decoder does not take: each component in a
        # scan of its own, and luma sampled 4 x 2.
        scans = os.path.join(tmp, "scans.txt")
        with open(scans, "w") as f:
            f.write("0;\n1;\n2;\n")
        cjpeg("baseline_separate_scans_83x61.jpg", ppm, "-quality", "85", "-scans", scans)
        cjpeg("baseline_sampling_4x2_83x61.jpg", ppm, "-quality", "85", "-sample", "4x2,1x1,1x1")

    def write(name, data):
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)

    write("cmyk_baseline_16x16.jpg", dc_only_jpeg(4, 8, 0xC0, adobe=True))
    write("cmyk_progressive_16x16.jpg", dc_only_jpeg(4, 8, 0xC2, adobe=True))
    write("precision12_16x16.jpg", dc_only_jpeg(3, 12, 0xC1, adobe=False))

    # Cut files: the data ends early.
    def cut(source, name, keep):
        with open(os.path.join(OUT, source), "rb") as f:
            data = f.read()
        write(name, data[:len(data) * keep // 100])

    cut("progressive_420_83x61.jpg", "cut_progressive_420_83x61.jpg", 60)
    cut("arithmetic_444_83x61.jpg", "cut_arithmetic_444_83x61.jpg", 80)
    cut("rgb8_37x23.png", "cut_rgb8_37x23.png", 70)
    cut("rgb8_interlaced_37x23.png", "cut_rgb8_interlaced_37x23.png", 90)


def main():
    os.makedirs(OUT, exist_ok=True)
    make_pngs()
    make_jpegs()
    files = sorted(os.listdir(OUT))
    total = sum(os.path.getsize(os.path.join(OUT, f)) for f in files)
    print(f"{len(files)} fixtures, {total} bytes")


if __name__ == "__main__":
    sys.exit(main())
