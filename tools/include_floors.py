#!/usr/bin/env python3
"""Checks that the libraries of src/ keep to their floors.

Each folder of src/ is a library on a floor. A file may include the headers
of its own folder and of the folders on the floors below its own, never a
folder above it, nor another folder of its own floor (the two toolkits'
adapters do not know each other); the adapters' headers see the window
model alone, their sources (main() among them) every floor below. Inside a folder, no two concepts (x.h,
x.cc and its system files x_linux.cc, x_posix.cc, x_win32.cc, x_cxxabi.cc)
include each other, directly or round a longer circle.

    include_floors.py <src folder>

Prints one line per fault and exits with 1 if there is any, 0 if none.
"""

import pathlib
import re
import sys

# The floors, lowest first; the one place they are written down.
FLOORS = (
    ("simulation", "text", "deflate"),
    ("saving",),
    ("workbook",),
    ("run",),
    ("window",),
    ("qt_window", "win32_window"),
)

FLOOR_OF = {folder: level for level, folders in enumerate(FLOORS) for folder in folders}

# Folders whose headers see fewer floors than their sources: a toolkit's
# adapter shows the window model, and only its main() builds what lies below.
HEADERS_SEE = {
    "qt_window": ("window",),
    "win32_window": ("window",),
}

SOURCE_SUFFIXES = {".h", ".cc", ".cpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
# A system's or a compiler's own file of a concept: x_linux.cc is part of x.
SYSTEM_PART = re.compile(r"_(linux|posix|win32|cxxabi)$")


def sources(src):
    """Every C++ file of `src`, by its path relative to `src`."""
    return sorted(path.relative_to(src) for path in src.rglob("*")
                  if path.is_file() and path.suffix in SOURCE_SUFFIXES)


def includes(src, relative):
    """The quoted includes of one file."""
    text = (src / relative).read_text(encoding="utf-8", errors="replace")
    return INCLUDE.findall(text)


def floor_faults(relative, included):
    """What is wrong with `relative` (a file of a folder) including `included`."""
    own = relative.parts[0]
    if "/" not in included:
        return []
    other = included.split("/", 1)[0]
    if other not in FLOOR_OF:
        return [f"{relative}: includes \"{included}\" of folder {other}/, which is on no floor"]
    if other == own:
        return []
    if FLOOR_OF[other] > FLOOR_OF[own]:
        return [f"{relative}: includes \"{included}\", a floor above {own}/"]
    if FLOOR_OF[other] == FLOOR_OF[own]:
        return [f"{relative}: includes \"{included}\", of {other}/ on the same floor as {own}/"]
    if relative.suffix == ".h" and own in HEADERS_SEE and other not in HEADERS_SEE[own]:
        seen = ", ".join(f"{folder}/" for folder in HEADERS_SEE[own])
        return [f"{relative}: includes \"{included}\", but the headers of {own}/ see only {seen}"]
    return []


def concept(relative):
    """The concept a file belongs to: its folder and name without a system's suffix."""
    return f"{relative.parent}/{SYSTEM_PART.sub('', relative.stem)}"


def circles(graph):
    """One circle of concepts for each set of concepts that reach each other."""
    found = []
    state = {}
    stack = []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == "open":
                found.append(stack[stack.index(nxt):] + [nxt])
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[node] = "done"

    for node in sorted(graph):
        if node not in state:
            visit(node)
    return found


def check(src):
    """Every fault of the tree `src`, as lines for a person to read."""
    faults = []
    graph = {}
    for relative in sources(src):
        if len(relative.parts) < 2:
            faults.append(f"{relative}: lies in no folder of src/")
            continue
        own = relative.parts[0]
        if own not in FLOOR_OF:
            faults.append(f"{relative}: folder {own}/ is on no floor (add it to {__file__})")
            continue
        for included in includes(src, relative):
            faults.extend(floor_faults(relative, included))
            if included.startswith(own + "/"):
                target = concept(pathlib.PurePosixPath(included))
                if target != concept(relative):
                    graph.setdefault(concept(relative), set()).add(target)
    for circle in circles(graph):
        faults.append("concepts include each other: " + " -> ".join(circle))
    return faults


def main(argv):
    if len(argv) != 2:
        print("usage: include_floors.py <src folder>", file=sys.stderr)
        return 2
    src = pathlib.Path(argv[1])
    if not src.is_dir():
        print(f"include_floors.py: {src} is not a folder", file=sys.stderr)
        return 2
    faults = check(src)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) break the floors of {src}")
        return 1
    print(f"Every include of {src} keeps to its floor")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
