#!/usr/bin/env python3
"""Prints the version resource of a Windows executable, as Properties ->
Details shows it: one line per string of its StringFileInfo ("CompanyName=...",
UTF-8), then "FileVersion#" and "ProductVersion#" of its fixed part as four
numbers. Exits with status 1, saying so, when the file has no version resource.

    version_resource.py <program.exe>
"""
import struct
import sys

RT_VERSION = 16


def sections(data):
    """The PE file's resource directory's RVA and its sections' mappings."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    count, = struct.unpack_from("<H", data, pe + 6)
    optional_size, = struct.unpack_from("<H", data, pe + 20)
    optional = pe + 24
    magic, = struct.unpack_from("<H", data, optional)
    directories = optional + (112 if magic == 0x20B else 96)
    resource_rva, _ = struct.unpack_from("<II", data, directories + 2 * 8)
    table = optional + optional_size
    mapped = []
    for index in range(count):
        size, rva, raw_size, raw = struct.unpack_from("<IIII", data, table + index * 40 + 8)
        mapped.append((rva, max(size, raw_size), raw))
    return resource_rva, mapped


def offset_of(rva, mapped):
    for start, size, raw in mapped:
        if start <= rva < start + size:
            return raw + rva - start
    raise ValueError(f"RVA {rva:#x} is in no section")


def version_block(data):
    """The bytes of the first RT_VERSION resource, or None."""
    resource_rva, mapped = sections(data)
    if resource_rva == 0:
        return None
    base = offset_of(resource_rva, mapped)

    def entries(directory):
        named, ids = struct.unpack_from("<HH", data, directory + 12)
        for index in range(named + ids):
            name, target = struct.unpack_from("<II", data, directory + 16 + index * 8)
            yield name, target

    def first_leaf(target):
        while target & 0x80000000:
            target = next(entries(base + (target & 0x7FFFFFFF)))[1]
        rva, size = struct.unpack_from("<II", data, base + target)
        start = offset_of(rva, mapped)
        return data[start:start + size]

    for name, target in entries(base):
        if name == RT_VERSION:
            return first_leaf(target)
    return None


def parse(block, at=0):
    """One node of VS_VERSIONINFO: (key, value bytes, text flag, children)."""
    length, value_length, kind = struct.unpack_from("<HHH", block, at)
    end = at + length
    key_end = at + 6
    while block[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = block[at + 6:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    value_bytes = value_length * 2 if kind == 1 else value_length
    value = block[value_at:value_at + value_bytes]
    children = []
    child = (value_at + value_bytes + 3) & ~3
    while child < end:
        node = parse(block, child)
        children.append(node)
        child = (child + struct.unpack_from("<H", block, child)[0] + 3) & ~3
    return key, value, kind == 1, children


def main():
    data = open(sys.argv[1], "rb").read()
    block = version_block(data)
    if block is None:
        print(f"{sys.argv[1]} has no version resource", file=sys.stderr)
        return 1
    key, fixed, _, children = parse(block)
    if key != "VS_VERSION_INFO" or len(fixed) < 52:
        print(f"{sys.argv[1]}: a version resource of another shape", file=sys.stderr)
        return 1
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", fixed, 8)
    for node in children:
        if node[0] != "StringFileInfo":
            continue
        for table in node[3]:
            for name, value, _, _ in table[3]:
                print(f"{name}={value.decode('utf-16-le').rstrip(chr(0))}")
    print(f"FileVersion#={file_ms >> 16}.{file_ms & 0xFFFF}.{file_ls >> 16}.{file_ls & 0xFFFF}")
    print(f"ProductVersion#={product_ms >> 16}.{product_ms & 0xFFFF}."
          f"{product_ls >> 16}.{product_ls & 0xFFFF}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
