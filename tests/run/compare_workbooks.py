#!/usr/bin/python3
"""Compares workbooks written by two builds byte for byte, but for the time
stamps of their zip entries (the local time at which each was written): both
builds must write the same bytes for the same seeded runs.

Usage: compare_workbooks.py <folder> <other folder> <name>...
Compares <folder>/<name>.xlsx with <other folder>/<name>.xlsx for each name.
Exits 1 with the first difference of each pair, or 77 (a skip for CTest)
when the other folder has not been written.
"""

import os
import struct
import sys

LOCAL_HEADER = 0x04034B50
CENTRAL_ENTRY = 0x02014B50
END_RECORD = 0x06054B50


def without_time_stamps(data):
    """`data` with the time and date of every local header and central
    directory entry zeroed; raises ValueError when it is no plain zip."""
    data = bytearray(data)
    end = len(data) - 22
    if end < 0 or struct.unpack_from("<I", data, end)[0] != END_RECORD:
        raise ValueError("no end record at the end")
    entries, directory_size, directory_offset = struct.unpack_from("<HII", data, end + 10)
    at = directory_offset
    for _ in range(entries):
        if struct.unpack_from("<I", data, at)[0] != CENTRAL_ENTRY:
            raise ValueError(f"no central directory entry at {at}")
        name_size, extra_size, comment_size = struct.unpack_from("<HHH", data, at + 28)
        local = struct.unpack_from("<I", data, at + 42)[0]
        if struct.unpack_from("<I", data, local)[0] != LOCAL_HEADER:
            raise ValueError(f"no local header at {local}")
        data[at + 12:at + 16] = bytes(4)
        data[local + 10:local + 14] = bytes(4)
        at += 46 + name_size + extra_size + comment_size
    return bytes(data)


def main():
    folder, other, names = sys.argv[1], sys.argv[2], sys.argv[3:]
    if not os.path.isdir(other):
        print(f"{other} does not exist: build and test the other build first")
        return 77
    differences = 0
    for name in names:
        paths = [os.path.join(f, name + ".xlsx") for f in (folder, other)]
        try:
            contents = []
            for path in paths:
                with open(path, "rb") as f:
                    contents.append(without_time_stamps(f.read()))
        except (OSError, ValueError) as error:
            print(f"{name}: {error}")
            differences += 1
            continue
        a, b = contents
        if a == b:
            print(f"{name}: the same {len(a)} bytes")
            continue
        differences += 1
        first = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
        print(f"{name}: {len(a)} and {len(b)} bytes, first different at byte {first}")
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
