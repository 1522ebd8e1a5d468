#!/usr/bin/python3
"""Checks the workbook a run with the window's defaults wrote (300 cycles of
100 tickets), read with openpyxl: the one sheet "Result", its header block,
and one row per cycle whose winnings, profits and red fonts agree with its
prize counts. The draws are random, so the counts themselves are only
checked to be counts.

Usage: check_default_workbook.py <output.xlsx>
Exits 1 with a list of the differences.
"""

import os
import sys

import openpyxl

# The cell-by-cell comparison the workbooks of the other tests go through.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "run"))
from read_with_real_readers import check_openpyxl  # noqa: E402

CYCLES = 300
TICKETS = 100
PRICE = 300

# The prizes of columns B to J in yen, in the order of their headers.
PRIZES = [
    ("1等", 500_000_000),
    ("前後賞", 100_000_000),
    ("組違い賞", 100_000),
    ("2等", 10_000_000),
    ("3等", 1_000_000),
    ("4等", 100_000),
    ("5等", 3_000),
    ("6等", 300),
    ("夏祭り賞", 20_000),
]

BOARD = [
    "*****当選組/番号*****",
    "1等           5億円    87組 149150番",
    "1等の前後賞   1億円    1等の前後の番号",
    "1等の組違い賞 10万円   1等の組違い同番号",
    "2等           1000万円 34組 124909番/51組 149111番",
    "3等           100万円  組下1桁:0, 164383番",
    "4等           10万円   各組共通 121328番/190081番/179041番",
    "5等           3000円   下2桁:83番",
    "6等           300円    下1桁:8番",
    "夏祭り賞      2万円    下4桁:2903/下4桁:7201",
]


def expected_header():
    """The header block's cells: reference -> value."""
    cells = {f"A{2 + line}": text for line, text in enumerate(BOARD)}
    cells.update({
        "K2": "サイクル：", "K3": "1サイクルの枚数：", "K4": "1サイクルの金額：",
        "M2": CYCLES, "M3": TICKETS, "M4": TICKETS * PRICE,
        "B14": "*****各賞の当選数*****", "K14": "*****獲得金額/損益*****",
        "A15": "Cycle", "K15": "獲得金額", "L15": "単独損益", "M15": "累積損益",
    })
    for column, (name, _) in zip("BCDEFGHIJ", PRIZES):
        cells[f"{column}15"] = name
    return cells


def check(path):
    problems = []
    book = openpyxl.load_workbook(path)
    if book.sheetnames != ["Result"]:
        return [f"sheets {book.sheetnames}, expected ['Result']"]
    sheet = book["Result"]
    expected = expected_header()
    red = set()
    running = 0
    for i in range(1, CYCLES + 1):
        row = 15 + i
        counts = [sheet.cell(row, 2 + k).value for k in range(len(PRIZES))]
        if not all(type(count) is int and 0 <= count <= TICKETS for count in counts):
            problems.append(f"row {row}: prize counts {counts}")
            continue
        winnings = sum(count * amount for count, (_, amount) in zip(counts, PRIZES))
        profit = winnings - TICKETS * PRICE
        running += profit
        expected[f"A{row}"] = i
        for column, count in zip("BCDEFGHIJ", counts):
            expected[f"{column}{row}"] = count
        expected[f"K{row}"] = winnings
        expected[f"L{row}"] = profit
        expected[f"M{row}"] = running
        if profit < 0:
            red.add(f"L{row}")
        if running < 0:
            red.add(f"M{row}")

    cells = {reference: ("text" if isinstance(value, str) else "number", reference in red,
                         str(value))
             for reference, value in expected.items()}
    check_openpyxl(path, cells, problems)
    return problems


def main():
    problems = check(sys.argv[1])
    for problem in problems[:50]:
        print(problem, file=sys.stderr)
    if problems:
        print(f"{len(problems)} differences in {sys.argv[1]}", file=sys.stderr)
        return 1
    print(f"{sys.argv[1]}: the sheet of {CYCLES} cycles of {TICKETS} tickets is as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
