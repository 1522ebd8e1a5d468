#!/usr/bin/env bash
# The installed-style program in a real X server (Xvfb), as a user meets it:
#  - started with its standard output and error closed, as a desktop menu
#    may start it, a press runs, saves and shows its dialog, and a second
#    press does too (no stream is taken by the display's connection);
#  - a screen reader (AT-SPI) finds the entries by their labels' texts and
#    the button by its text.
# Every wait is bounded, so that a hang fails.
#   real_window_test.sh <harvolin> <accessible_names.py>
set -euo pipefail
# A virtual display of its own. xvfb-run -a alone takes the first free
# number, which another xvfb-run starting at the same moment may take too;
# starting the search at a random number keeps parallel runs apart. The
# server must not reset when its last client goes: xdotool's every query is a
# client that comes and goes, and a program that connects during a reset
# finds no display and is ended by its toolkit.
if [ -z "${REAL_WINDOW_TEST_DISPLAY:-}" ]; then
  exec xvfb-run -a -n "$((100 + RANDOM % 800))" -s "-screen 0 1280x1024x24 -noreset" \
    env REAL_WINDOW_TEST_DISPLAY=1 "$0" "$@"
fi
program="$1"
names_script="$2"
work="$(mktemp -d)"
cleanup() {
  jobs -p | xargs -r kill 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
problems=()

# Waits up to 20 s for a window titled exactly $1; prints its id.
wait_for_window() {
  for _ in $(seq 100); do
    id="$(xdotool search --name "^$1\$" 2>/dev/null | head -1 || true)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}

# --- Closed standard output and error ---------------------------------------
"$program" >&- 2>&- &
pid=$!
if window="$(wait_for_window 'ハルヴォリン')"; then
  for press in 1 2; do
    rm -f output.xlsx
    xdotool mousemove --window "$window" 60 110 click 1
    if dialog="$(wait_for_window info)"; then
      # The dialog's OK button is its default: Return closes it.
      xdotool windowfocus --sync "$dialog" key Return 2>/dev/null || true
      closed=no
      for _ in $(seq 100); do
        xdotool search --name '^info$' >/dev/null 2>&1 || { closed=yes; break; }
        sleep 0.1
      done
      [ "$closed" = yes ] || problems+=("press $press: the dialog did not close")
      [ "$(head -c 2 output.xlsx 2>/dev/null)" = "PK" ] || problems+=("press $press saved no workbook")
    else
      problems+=("press $press showed no dialog with standard output and error closed")
    fi
  done
else
  problems+=("the window did not show with standard output and error closed")
fi
kill "$pid" 2>/dev/null || true

# --- Accessible names -------------------------------------------------------
tree="$(QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 timeout 60 dbus-run-session -- bash -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  sleep 1
  "$0" >/dev/null 2>&1 &
  /usr/bin/python3 "$1"
  kill %2 %1 2>/dev/null' "$program" "$names_script" 2>/dev/null)" || problems+=("no accessible tree")
for expected in "text 'サイクル：'" "text '枚数：'" "push button 'Calculation'"; do
  grep -q -- "^ *$expected\$" <<<"$tree" || problems+=("no $expected in the accessible tree")
done

if [ ${#problems[@]} -ne 0 ]; then
  printf '%s\n' "${problems[@]}" >&2
  printf 'accessible tree:\n%s\n' "$tree" >&2
  exit 1
fi
echo "accessible names and closed standard streams: fine"
