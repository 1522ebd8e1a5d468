"""Prints the accessible tree of the running program "harvolin", as a screen
reader finds it through AT-SPI: one line per object, "<role> '<name>'",
indented by depth. Waits up to 20 s for the program to appear."""
import sys
import time

import pyatspi


def find_application(name, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        for application in pyatspi.Registry.getDesktop(0):
            if application is not None and application.name == name:
                return application
        time.sleep(0.2)
    return None


def print_tree(node, depth=0):
    print("  " * depth + f"{node.getRoleName()} '{node.name}'")
    for child in node:
        print_tree(child, depth + 1)


application = find_application("harvolin", 20)
if application is None:
    sys.exit("harvolin did not appear on the accessibility bus")
print_tree(application)
