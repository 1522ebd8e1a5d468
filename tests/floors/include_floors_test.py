#!/usr/bin/env python3
"""The floor check on small trees planted for each case, and on src/ itself.

    include_floors_test.py <include_floors.py> <src folder>
"""

import importlib.util
import pathlib
import sys
import tempfile
import unittest

CHECKER = pathlib.Path(sys.argv.pop(1))
SOURCE_TREE = pathlib.Path(sys.argv.pop(1))

spec = importlib.util.spec_from_file_location("include_floors", CHECKER)
include_floors = importlib.util.module_from_spec(spec)
spec.loader.exec_module(include_floors)


def faults_of(files):
    """The faults the check finds in a tree holding `files` (path -> text)."""
    with tempfile.TemporaryDirectory() as folder:
        src = pathlib.Path(folder)
        for relative, text in files.items():
            (src / relative).parent.mkdir(parents=True, exist_ok=True)
            (src / relative).write_text(text, encoding="utf-8")
        return include_floors.check(src)


# Trees that keep to their floors.
KEPT = {
    "own folder": {"saving/a.cc": '#include "saving/b.h"\n', "saving/b.h": ""},
    "a floor down": {"window/a.h": '#include "run/b.h"\n'},
    "the ground floor from the top": {"qt_window/a.cc": '#include "saving/b.h"\n'},
    "the encoder from the workbook": {"workbook/a.cc": '#include "deflate/b.h"\n'},
    "a system's file a floor down": {"win32_window/a_win32.cc": '#include "text/b_win32.h"\n'},
    "an adapter's main building the engine": {"qt_window/main.cpp": '#include "simulation/b.h"\n'},
    "an adapter's header showing the window model": {"win32_window/a.h": '#include "window/b.h"\n'},
    "a system header": {"text/a.cc": '#include <windows.h>\n#include "a.h"\n'},
    "a concept's system file including its own header":
        {"saving/x.h": "", "saving/x_linux.cc": '#include "saving/x.h"\n'},
}

# Trees with one fault each, and a word the report of it must hold.
BROKEN = {
    "a floor up": ({"saving/a.h": '#include "workbook/b.h"\n'}, "saving/a.h"),
    "the top from the ground": ({"simulation/a.cc": '#include "qt_window/b.h"\n'}, "a floor above"),
    "an adapter's header below the window model":
        ({"qt_window/a.h": '#include "simulation/b.h"\n'}, "see only window/"),
    "a Linux file a floor up": ({"saving/a_linux.cc": '#include "run/b.h"\n'}, "saving/a_linux.cc"),
    "a Windows file a floor up": ({"text/a_win32.cc": '#  include "window/b.h"\n'}, "text/a_win32.cc"),
    "one adapter from the other": ({"win32_window/a.cc": '#include "qt_window/b.h"\n'}, "same floor"),
    "the encoder from the simulation": ({"deflate/a.cc": '#include "simulation/b.h"\n'}, "same floor"),
    "an include of an unknown folder": ({"run/a.cc": '#include "plugins/b.h"\n'}, "plugins/"),
    "a file in an unknown folder": ({"plugins/a.cc": ""}, "plugins/"),
    "a file outside every folder": ({"a.cc": ""}, "no folder"),
    "two concepts including each other":
        ({"saving/a.h": '#include "saving/b.h"\n', "saving/b.cc": '#include "saving/a.h"\n'},
         "saving/a -> saving/b -> saving/a"),
    "a circle through a system's file":
        ({"saving/a_linux.cc": '#include "saving/b.h"\n', "saving/b.h": '#include "saving/c.h"\n',
          "saving/c.cc": '#include "saving/a.h"\n'}, "saving/a -> saving/b -> saving/c -> saving/a"),
}


class IncludeFloorsTest(unittest.TestCase):
    def test_trees_that_keep_to_their_floors_pass(self):
        for case, files in KEPT.items():
            with self.subTest(case):
                self.assertEqual(faults_of(files), [])

    def test_each_broken_tree_fails_naming_its_fault(self):
        for case, (files, word) in BROKEN.items():
            with self.subTest(case):
                faults = faults_of(files)
                self.assertEqual(len(faults), 1, faults)
                self.assertIn(word, faults[0])

    def test_the_programs_sources_keep_to_their_floors(self):
        self.assertEqual(include_floors.check(SOURCE_TREE), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
