#!/usr/bin/env python3
"""Checks what a Windows program file shows of itself: its icon and its version record.

    check-program-resources.py PROGRAM.exe ICON.ico VERSION [NAME=TEXT...]

Passes (status 0) when the program's icon holds exactly the images of ICON.ico, its version
record's fixed part gives VERSION (four numbers) as product and file version, and each
NAME=TEXT is a string of the version record. Otherwise it says what differs (status 1).
Reads the file's resources itself, so it needs nothing but Python.
"""
import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16


def resources(data):
    """{type: {name: bytes}} of the program's resources (first language of each)."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    table = [struct.unpack_from("<8xIIII", data, optional + optional_size + 40 * i)
             for i in range(sections)]

    def offset(rva):
        for size, address, raw_size, raw in table:
            if address <= rva < address + max(size, raw_size):
                return raw + rva - address
        raise ValueError("address outside every section")

    base = offset(resource_rva)

    def entries(at):
        named, ids = struct.unpack_from("<12xHH", data, base + at)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", data, base + at + 16 + 8 * i)
            yield name, target

    found = {}
    for type_id, type_dir in entries(0):
        for name, name_dir in entries(type_dir & 0x7FFFFFFF):
            for _, leaf in entries(name_dir & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                found.setdefault(type_id, {}).setdefault(name, data[offset(rva):offset(rva) + size])
                break
    return found


def icon_images_of_program(res):
    groups = res.get(RT_GROUP_ICON, {})
    if not groups:
        return []
    group = groups[min(groups)]
    count = struct.unpack_from("<4xH", group, 0)[0]
    images = []
    for i in range(count):
        number = struct.unpack_from("<12xH", group, 6 + 14 * i)[0]
        images.append(res.get(RT_ICON, {}).get(number, b""))
    return images


def icon_images_of_file(data):
    count = struct.unpack_from("<4xH", data, 0)[0]
    images = []
    for i in range(count):
        size, at = struct.unpack_from("<8xII", data, 6 + 16 * i)
        images.append(data[at:at + size])
    return images


def version_record(block):
    """(fixed numbers, {name: text}) of a VS_VERSIONINFO block."""
    strings = {}
    fixed = None

    def node(at):
        nonlocal fixed
        length, value_length, kind = struct.unpack_from("<HHH", block, at)
        end_of_key = at + 6
        while block[end_of_key:end_of_key + 2] != b"\0\0":
            end_of_key += 2
        key = block[at + 6:end_of_key].decode("utf-16-le")
        value_at = (end_of_key + 2 + 3) & ~3
        if key == "VS_VERSION_INFO" and value_length >= 52:
            signature, _, fms, fls, pms, pls = struct.unpack_from("<6I", block, value_at)
            if signature == 0xFEEF04BD:
                fixed = (fms, fls, pms, pls)
        value_bytes = value_length * 2 if kind == 1 else value_length
        if kind == 1 and value_length:
            strings[key] = block[value_at:value_at + value_bytes].decode("utf-16-le").rstrip("\0")
        child = (value_at + value_bytes + 3) & ~3
        while child < at + length:
            child_length = struct.unpack_from("<H", block, child)[0]
            if child_length == 0:
                break
            node(child)
            child = (child + child_length + 3) & ~3

    node(0)
    return fixed, strings


def main(argv):
    program, icon, version = argv[1], argv[2], argv[3]
    with open(program, "rb") as f:
        res = resources(f.read())
    with open(icon, "rb") as f:
        wanted = icon_images_of_file(f.read())
    problems = []
    if sorted(icon_images_of_program(res)) != sorted(wanted):
        problems.append("its icon is not " + icon)
    blocks = res.get(RT_VERSION, {})
    if not blocks:
        problems.append("it has no version record")
    else:
        fixed, strings = version_record(blocks[min(blocks)])
        numbers = [int(n) for n in version.split(".")]
        halves = ((numbers[0] << 16) | numbers[1], (numbers[2] << 16) | numbers[3])
        if fixed is None or fixed[0:2] != halves or fixed[2:4] != halves:
            problems.append("its fixed version is %r, not %s" % (fixed, version))
        for pair in argv[4:]:
            name, text = pair.split("=", 1)
            if strings.get(name) != text:
                problems.append("its %s is %r, not %r" % (name, strings.get(name), text))
    for problem in problems:
        print("%s: %s" % (program, problem), file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
