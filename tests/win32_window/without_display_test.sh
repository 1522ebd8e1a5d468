#!/usr/bin/env bash
# Starts the window tests without a display: they must fail at once, run no
# test, and say that they need a display and how to give them one.
#   without_display_test.sh <wine-run.sh> <wine prefix> <win32_window_tests.exe>
set -uo pipefail
wine_run="$1"
prefix="$2"
tests="$3"

output="$(env -u DISPLAY -u WAYLAND_DISPLAY "$wine_run" "$prefix" "$tests" 2>&1)"
status=$?
echo "$output"
problems=()
[ "$status" -ne 0 ] || problems+=("the tests passed without a display")
grep -q 'need a display' <<<"$output" || problems+=("no message that a display is needed")
grep -q 'xvfb-run -a' <<<"$output" || problems+=("the message does not name xvfb-run -a")
# GoogleTest lists each test as skipped; none may pass or fail on its own.
if grep -Eq '^\[ +(OK|FAILED) +\] [A-Za-z]' <<<"$output"; then
  problems+=("tests ran without a display")
fi
if [ ${#problems[@]} -gt 0 ]; then
  printf 'FAILED: %s\n' "${problems[@]}" >&2
  exit 1
fi
