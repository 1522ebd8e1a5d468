#!/usr/bin/env bash
# The installed-style program in a real X server (Xvfb), as a user meets it:
#  - started with its standard output and error closed, as a desktop menu
#    may start it, a press runs, saves and shows its dialog, and a second
#    press does too (no stream is taken by the display's connection);
#  - keys typed while the largest run computes are dropped when it ends:
#    its dialog opens and waits for a key typed at it, and the reason of a
#    run that fails late stays until a key typed after it;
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

# --- Keys typed while a run computes -----------------------------------------
# The largest run takes over a second from press to dialog. Presses it in
# window $1 and returns once its first lines are in file $2, while it holds
# the event loop.
start_largest_run() {
  xdotool windowfocus --sync "$1" mousemove --window "$1" 100 20 click 1 key ctrl+a type 1048561
  xdotool mousemove --window "$1" 60 110 click 1
  for _ in $(seq 200); do
    grep -q . "$2" 2>/dev/null && break
    sleep 0.05
  done
}

# Whether a window titled exactly "info" shows.
dialog_shows() { xdotool search --name '^info$' >/dev/null 2>&1; }

# Return and Escape typed during the run: its dialog opens and waits.
"$program" >"$work/typed-ahead.out" 2>/dev/null &
pid=$!
if window="$(wait_for_window 'ハルヴォリン')"; then
  start_largest_run "$window" "$work/typed-ahead.out"
  xdotool key Return Escape
  if dialog_shows; then
    problems+=("typed ahead: the run ended before the keys were typed; make it longer")
  elif dialog="$(wait_for_window info)"; then
    # Time for the program to handle whatever it was left.
    sleep 1
    if ! dialog_shows; then
      problems+=("typed ahead: keys typed during the run closed the dialog")
    elif grep -q showinfo "$work/typed-ahead.out"; then
      problems+=("typed ahead: the dialog was answered before anyone typed at it")
    else
      xdotool windowfocus --sync "$dialog" key Return 2>/dev/null || true
      for _ in $(seq 100); do
        grep -q '^showinfo ok$' "$work/typed-ahead.out" && break
        sleep 0.1
      done
      [ "$(grep -c '^showinfo ok$' "$work/typed-ahead.out")" = 1 ] ||
        problems+=("typed ahead: Return typed at the dialog did not answer it once")
    fi
  elif grep -q showinfo "$work/typed-ahead.out"; then
    problems+=("typed ahead: keys typed during the run closed the dialog at once")
  else
    problems+=("typed ahead: the run showed no dialog")
  fi
else
  problems+=("the window did not show for typing ahead")
fi
kill "$pid" 2>/dev/null || true

# Keys typed during a run whose save fails late (a file-size limit of 30 MB,
# reached well into the rows of 48 MB): its reason shows beside the button and
# stays until a key typed after it.
visible_windows() { xdotool search --onlyvisible --class harvolin 2>/dev/null | wc -l; }
rm -f output.xlsx
(ulimit -f 30000; exec "$program" >"$work/failing.out" 2>"$work/failing.err") &
pid=$!
if window="$(wait_for_window 'ハルヴォリン')"; then
  start_largest_run "$window" "$work/failing.out"
  xdotool key Escape Return
  for _ in $(seq 200); do
    grep -q '^Exception in button handler' "$work/failing.err" && break
    sleep 0.05
  done
  # Time for the program to show the reason and handle whatever it was left.
  sleep 1
  if ! grep -q 'File too large' "$work/failing.err"; then
    problems+=("typed ahead: the run did not fail on the file-size limit: $(cat "$work/failing.err")")
  elif [ "$(visible_windows)" != 2 ]; then
    problems+=("typed ahead: keys typed during a failing run took its reason away")
  else
    xdotool key End
    for _ in $(seq 50); do
      [ "$(visible_windows)" = 1 ] && break
      sleep 0.1
    done
    [ "$(visible_windows)" = 1 ] || problems+=("typed ahead: a key typed after the failure left its reason")
  fi
else
  problems+=("the window did not show for a failing run")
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
echo "accessible names, closed standard streams and keys typed during a run: fine"
