#!/usr/bin/env bash
# Times what a user waits for: from the click on Calculation to the
# completion dialog, in a virtual X server (Xvfb) of its own.
#   tools/press-to-dialog.sh <harvolin | harvolin.exe> [cycles] [tickets] [presses]
# Cycles default to 1048561 (the largest sheet), tickets to 100, presses to 3.
# A .exe runs under Wine through tools/wine-run.sh, in the cross build's
# prefix: the folder above the program's (build-windows/bin) holds it. The program starts in a
# folder of its own; each press replaces its output.xlsx. Prints, per press,
# the milliseconds from the click to the dialog's window (found by polling
# every 20 ms) and the size of the file written.
set -euo pipefail
if [ -z "${PRESS_TO_DIALOG_DISPLAY:-}" ]; then
  # No reset when the last client goes: xdotool's queries come and go.
  exec xvfb-run -a -n "$((100 + RANDOM % 800))" -s "-screen 0 1280x1024x24 -noreset" \
    env PRESS_TO_DIALOG_DISPLAY=1 "$0" "$@"
fi
program="$(realpath -- "$1")"
cycles="${2:-1048561}"
tickets="${3:-100}"
presses="${4:-3}"
tools="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
cleanup() {
  jobs -p | xargs -r kill 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

case "$program" in
  *.exe) "$tools/wine-run.sh" "$(dirname "$(dirname "$program")")/wine-prefix" "$program" \
           >/dev/null 2>&1 & ;;
  *) "$program" >/dev/null 2>&1 & ;;
esac

# Waits up to $2 seconds for a window titled exactly $1; prints its id.
wait_for_window() {
  local deadline=$((SECONDS + $2))
  while [ "$SECONDS" -lt "$deadline" ]; do
    id="$(xdotool search --name "^$1\$" 2>/dev/null | head -1 || true)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.02
  done
  return 1
}

window="$(wait_for_window 'ハルヴォリン' 60)" || { echo "the window did not show" >&2; exit 1; }
sleep 1
# Clicks at ($1, $2) of the window's 270 x 150 client area. Without a window
# manager Qt's window is its client area, while Wine draws a frame and title
# bar around it: the frame is as wide on every side.
eval "$(xdotool getwindowgeometry --shell "$window")"
frame=$(((WIDTH - 270) / 2))
title=$((HEIGHT - 150 - 2 * frame))
click_at() {
  xdotool mousemove --window "$window" $(($1 + frame)) $(($2 + frame + title)) click 1
}
# Each entry: click into it, select its text and type over it.
for entry in "20 $cycles" "60 $tickets"; do
  read -r y text <<<"$entry"
  click_at 120 "$y"
  xdotool key --window "$window" End shift+Home
  xdotool type --window "$window" --delay 20 "$text"
done
sleep 0.5
for press in $(seq "$presses"); do
  rm -f output.xlsx
  start="$(date +%s%N)"
  click_at 60 110
  dialog="$(wait_for_window info 120)" || { echo "press $press: no dialog" >&2; exit 1; }
  end="$(date +%s%N)"
  echo "press $press: $(((end - start) / 1000000)) ms to the dialog, output.xlsx $(stat -c %s output.xlsx) bytes"
  xdotool windowfocus --sync "$dialog" key Return 2>/dev/null || true
  while xdotool search --name '^info$' >/dev/null 2>&1; do sleep 0.1; done
  sleep 1
done
