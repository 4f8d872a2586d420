#!/usr/bin/env python3
"""Writes the crafted pictures that claim far more than they hold into fuzz/regress/picture/:
headers of pictures with no picture data, progressive JPEGs of thousands of empty scans, a
frame far larger than its file, an interlaced PNG at the pixel limit. Each must end quickly
and cheaply, refused; the tests and the fuzzers replay them.
    scripts/make-crafted-pictures.py [FOLDER]
"""

import pathlib
import struct
import sys
import zlib


def segment(marker, body):
    return bytes([0xFF, marker]) + struct.pack(">H", len(body) + 2) + body


SOI = b"\xff\xd8"
EOI = b"\xff\xd9"
JFIF = segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
# Two quantisation tables of all ones.
DQT = segment(0xDB, b"\x00" + b"\x01" * 64 + b"\x01" + b"\x01" * 64)
# The smallest Huffman tables: DC and AC table 0 each with one one-bit code for symbol 0.
DHT = segment(0xC4, b"\x00" + b"\x01" + b"\x00" * 15 + b"\x00" +
              b"\x10" + b"\x01" + b"\x00" * 15 + b"\x00")


def frame(marker, width, height, components=3, sampling=0x11):
    body = struct.pack(">BHHB", 8, height, width, components)
    for i in range(components):
        body += bytes([i + 1, sampling if i == 0 else 0x11, 0 if i == 0 else 1])
    return segment(marker, body)


def scan(components, ss, se, ah_al=0):
    body = bytes([len(components)])
    for c in components:
        body += bytes([c, 0x00])
    return segment(0xDA, body + bytes([ss, se, ah_al]))


def no_data(marker, width, height):
    """One scan over every component and no entropy-coded byte after it."""
    tables = DHT if marker in (0xC0, 0xC1, 0xC2) else b""
    progressive = marker in (0xC2, 0xCA)
    first = scan([1, 2, 3], 0, 0 if progressive else 63)
    return SOI + JFIF + DQT + tables + frame(marker, width, height) + first + EOI


def empty_scans(count, width=2048, height=2048):
    """A progressive greyscale JPEG: its DC scan with data, then `count` AC scans with none."""
    dc_data = b"\x00" * 16
    body = SOI + DQT + DHT + frame(0xC2, width, height, components=1)
    body += scan([1], 0, 0) + dc_data
    for _ in range(count):
        body += scan([1], 1, 63)
    return body + EOI


def tiny_scans(count, width=2048, height=2048):
    """The same with one byte of data in each AC scan."""
    body = SOI + DQT + DHT + frame(0xC2, width, height, components=1)
    body += scan([1], 0, 0) + b"\x00" * 16
    for _ in range(count):
        body += scan([1], 1, 63) + b"\x00"
    return body + EOI


def wide_progressive():
    """A progressive colour JPEG whose frame claims 65,500 x 2,048 pixels (4:4:4), with a few
    bytes of data in its first scan."""
    body = SOI + JFIF + DQT + DHT + frame(0xC2, 65500, 2048)
    body += scan([1, 2, 3], 0, 0) + bytes(range(0x10, 0xF0, 3)) + b"\x00" * 300
    return body + EOI


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def interlaced_png():
    """An interlaced RGBA PNG of 16,384 x 8,192 pixels (2^27, the most taken) and one byte
    of deflated data."""
    header = struct.pack(">IIBBBBB", 16384, 8192, 8, 6, 0, 0, 1)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
            png_chunk(b"IDAT", zlib.compress(b"\x00" * 5)) + png_chunk(b"IEND", b""))


def main():
    out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                       pathlib.Path(__file__).resolve().parent.parent / "fuzz/regress/picture")
    out.mkdir(parents=True, exist_ok=True)
    files = {
        "no_data_arithmetic_progressive_10323x12288.jpg": no_data(0xCA, 10323, 12288),
        "no_data_arithmetic_progressive_16x16.jpg": no_data(0xCA, 16, 16),
        "no_data_arithmetic_sequential_10323x12288.jpg": no_data(0xC9, 10323, 12288),
        "no_data_huffman_baseline_10323x12288.jpg": no_data(0xC0, 10323, 12288),
        "no_data_huffman_extended_10323x12288.jpg": no_data(0xC1, 10323, 12288),
        "no_data_huffman_progressive_10323x12288.jpg": no_data(0xC2, 10323, 12288),
        "wide_progressive_65500x2048.jpg": wide_progressive(),
        "empty_scans_1000.jpg": empty_scans(1000),
        "empty_scans_10000.jpg": empty_scans(10000),
        "tiny_scans_1000.jpg": tiny_scans(1000),
        "interlaced_at_pixel_limit_16384x8192.png": interlaced_png(),
    }
    for name, data in files.items():
        (out / name).write_bytes(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
