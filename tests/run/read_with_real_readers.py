#!/usr/bin/python3
"""Reads written workbooks with openpyxl, LibreOffice and Gnumeric, and
compares every cell's value, type and red font with the cells a run is
expected to have written. Python's zipfile and Info-ZIP's unzip first test each
archive: every entry must read back whole with its CRC.

Usage: read_with_real_readers.py <work directory> <name>...
For each name, <work directory>/<name>.xlsx is the workbook and
<work directory>/<name>.cells its expected cells, one per line:
  <A1 reference> TAB <text|number> TAB <red|plain> TAB <value>
Every other cell must be empty. Exits 1 with a list of differences.
"""

import gzip
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile
import zlib

import openpyxl

RED = "FFFF0000"


def read_expected(path):
    cells = {}
    with open(path, encoding="utf-8") as f:
        for line in f.read().split("\n"):
            if not line:
                continue
            reference, kind, font, value = line.split("\t", 3)
            cells[reference] = (kind, font == "red", value)
    return cells


def column_letters(number):
    letters = ""
    while number:
        number, rest = divmod(number - 1, 26)
        letters = chr(ord("A") + rest) + letters
    return letters


def check_openpyxl(path, expected, problems):
    book = openpyxl.load_workbook(path)
    if book.sheetnames != ["Result"]:
        problems.append(f"openpyxl: sheets {book.sheetnames}")
    sheet = book.worksheets[0]
    seen = set()
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is None:
                continue
            reference = cell.coordinate
            seen.add(reference)
            if reference not in expected:
                problems.append(f"openpyxl: unexpected cell {reference} = {cell.value!r}")
                continue
            kind, red, value = expected[reference]
            if kind == "text":
                ok = cell.data_type == "s" and cell.value == value
            else:
                # Whole numbers come back as Python ints, every digit kept.
                ok = cell.data_type == "n" and type(cell.value) is int and cell.value == int(value)
            if not ok:
                problems.append(f"openpyxl: {reference} is {cell.data_type} {cell.value!r}, "
                                f"expected {kind} {value!r}")
            color = cell.font.color.rgb if cell.font and cell.font.color is not None else None
            if (color == RED) != red:
                problems.append(f"openpyxl: {reference} font colour {color!r}, red expected: {red}")
    for reference in expected.keys() - seen:
        problems.append(f"openpyxl: {reference} is empty")


NS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
}


def q(name):
    prefix, local = name.split(":")
    return "{" + NS[prefix] + "}" + local


def red_styles(root):
    """Names of cell styles whose font colour, own or inherited, is red."""
    colour = {}
    parent = {}
    for style in root.iter(q("style:style")):
        name = style.get(q("style:name"))
        parent[name] = style.get(q("style:parent-style-name"))
        props = style.find(q("style:text-properties"))
        if props is not None and props.get(q("fo:color")):
            colour[name] = props.get(q("fo:color")).lower()

    def resolve(name):
        seen = set()
        while name and name not in seen:
            if name in colour:
                return colour[name]
            seen.add(name)
            name = parent.get(name)
        return None

    return {name for name in parent if resolve(name) == "#ff0000"}


def check_libreoffice(path, expected, problems):
    root = ET.parse(path).getroot()
    reds = red_styles(root)
    tables = root.findall(".//" + q("table:table"))
    if [t.get(q("table:name")) for t in tables] != ["Result"]:
        problems.append("LibreOffice: sheets " + str([t.get(q("table:name")) for t in tables]))
        return
    # A cell without a style of its own takes its row's, then its column's.
    column_styles = []
    for column in tables[0].iter(q("table:table-column")):
        repeat = int(column.get(q("table:number-columns-repeated"), "1"))
        style = column.get(q("table:default-cell-style-name"))
        column_styles.extend([style] * min(repeat, 16384 - len(column_styles)))
    seen = set()
    row_number = 0
    for row in tables[0].iter(q("table:table-row")):
        rows = int(row.get(q("table:number-rows-repeated"), "1"))
        column = 0
        for cell in row:
            if cell.tag not in (q("table:table-cell"), q("table:covered-table-cell")):
                continue
            repeat = int(cell.get(q("table:number-columns-repeated"), "1"))
            value_type = cell.get(q("office:value-type"))
            if value_type is not None:
                # A repeated cell stands for that many equal cells.
                for r in range(rows):
                    for c in range(repeat):
                        reference = column_letters(column + c + 1) + str(row_number + r + 1)
                        seen.add(reference)
                        style = (cell.get(q("table:style-name")) or
                                 row.get(q("table:default-cell-style-name")) or
                                 (column_styles[column + c] if column + c < len(column_styles)
                                  else None))
                        check_libreoffice_cell(reference, cell, value_type, style in reds,
                                               expected, problems)
            column += repeat
        row_number += rows
        if row_number > 1048576:
            break
    for reference in expected.keys() - seen:
        problems.append(f"LibreOffice: {reference} is empty")


def paragraph_text(element):
    """The text of an OpenDocument paragraph, its runs of spaces spelled out."""
    parts = [element.text or ""]
    for child in element:
        if child.tag == q("text:s"):
            parts.append(" " * int(child.get(q("text:c"), "1")))
        elif child.tag == q("text:tab"):
            parts.append("\t")
        elif child.tag == q("text:line-break"):
            parts.append("\n")
        else:
            parts.append(paragraph_text(child))
        parts.append(child.tail or "")
    return "".join(parts)


def check_libreoffice_cell(reference, cell, value_type, is_red, expected, problems):
    if reference not in expected:
        problems.append(f"LibreOffice: unexpected cell {reference} ({value_type})")
        return
    kind, red, value = expected[reference]
    if kind == "text":
        shown = "\n".join(paragraph_text(p) for p in cell.findall(q("text:p")))
        ok = value_type == "string" and shown == value
        got = shown
    else:
        # LibreOffice holds numbers as doubles and writes them to its own file
        # with 15 significant digits, so that is as close as this can look.
        got = cell.get(q("office:value"))
        expected = float(int(value))
        ok = (value_type == "float" and got is not None and
              abs(float(got) - expected) <= abs(expected) * 1e-14)
    if not ok:
        problems.append(f"LibreOffice: {reference} is {value_type} {got!r}, expected {kind} {value!r}")
    if is_red != red:
        problems.append(f"LibreOffice: {reference} red {is_red}, expected {red}")


GNUMERIC = "{http://www.gnumeric.org/v10.dtd}"
# Gnumeric's value types: floats (and the integers of older files) and strings.
GNUMERIC_NUMBERS = ("30", "40")
GNUMERIC_STRING = "60"


def check_gnumeric(path, expected, problems):
    """Checks the sheet as Gnumeric's ssconvert read it into its own format."""
    with gzip.open(path) as f:
        root = ET.parse(f).getroot()
    sheets = root.findall(f"{GNUMERIC}Sheets/{GNUMERIC}Sheet")
    names = [sheet.findtext(f"{GNUMERIC}Name") for sheet in sheets]
    if names != ["Result"]:
        problems.append(f"Gnumeric: sheets {names}")
        return
    # The font colour of a cell is the foreground of the style region that
    # holds it.
    red_regions = []
    for region in sheets[0].iter(f"{GNUMERIC}StyleRegion"):
        style = region.find(f"{GNUMERIC}Style")
        if style is not None and style.get("Fore") == "FFFF:0:0":
            red_regions.append(tuple(int(region.get(key)) for key in
                                     ("startCol", "startRow", "endCol", "endRow")))
    seen = set()
    for cell in sheets[0].iter(f"{GNUMERIC}Cell"):
        row, column = int(cell.get("Row")), int(cell.get("Col"))
        reference = column_letters(column + 1) + str(row + 1)
        seen.add(reference)
        if reference not in expected:
            problems.append(f"Gnumeric: unexpected cell {reference} = {cell.text!r}")
            continue
        kind, red, value = expected[reference]
        value_type = cell.get("ValueType")
        if kind == "text":
            ok = value_type == GNUMERIC_STRING and (cell.text or "") == value
        else:
            # Gnumeric holds numbers as doubles, as LibreOffice does.
            wanted = float(int(value))
            ok = (value_type in GNUMERIC_NUMBERS and cell.text is not None and
                  abs(float(cell.text) - wanted) <= abs(wanted) * 1e-14)
        if not ok:
            problems.append(f"Gnumeric: {reference} is {value_type} {cell.text!r}, "
                            f"expected {kind} {value!r}")
        is_red = any(c0 <= column <= c1 and r0 <= row <= r1 for c0, r0, c1, r1 in red_regions)
        if is_red != red:
            problems.append(f"Gnumeric: {reference} red {is_red}, expected {red}")
    for reference in expected.keys() - seen:
        problems.append(f"Gnumeric: {reference} is empty")


def convert_with_gnumeric(directory, name):
    command = ["ssconvert", os.path.join(directory, name + ".xlsx"),
               os.path.join(directory, name + ".gnumeric")]
    subprocess.run(command, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300, env=dict(os.environ, HOME=directory))


def check_zip(path, problems):
    try:
        with zipfile.ZipFile(path) as archive:
            bad = archive.testzip()
        if bad is not None:
            problems.append(f"zipfile: {bad} does not read back with its CRC")
    except (zipfile.BadZipFile, zlib.error, OSError) as error:
        problems.append(f"zipfile: {error}")
    result = subprocess.run(["unzip", "-t", path], stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0 or "No errors detected" not in result.stdout:
        problems.append(f"unzip -t: exit {result.returncode}: {result.stdout.strip()}")


def convert_with_libreoffice(directory, names):
    profile = os.path.join(directory, "libreoffice-profile")
    command = ["soffice", "-env:UserInstallation=file://" + profile, "--headless",
               "--norestore", "--convert-to", "fods", "--outdir", directory]
    command += [os.path.join(directory, name + ".xlsx") for name in names]
    subprocess.run(command, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   timeout=300, env=dict(os.environ, HOME=directory))


def main():
    directory, names = sys.argv[1], sys.argv[2:]
    convert_with_libreoffice(directory, names)
    problems = []
    for name in names:
        convert_with_gnumeric(directory, name)
        expected = read_expected(os.path.join(directory, name + ".cells"))
        before = len(problems)
        check_zip(os.path.join(directory, name + ".xlsx"), problems)
        check_openpyxl(os.path.join(directory, name + ".xlsx"), expected, problems)
        check_libreoffice(os.path.join(directory, name + ".fods"), expected, problems)
        check_gnumeric(os.path.join(directory, name + ".gnumeric"), expected, problems)
        for problem in problems[before:]:
            print(f"{name}: {problem}")
        print(f"{name}: {len(expected)} cells compared, {len(problems) - before} differences")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
