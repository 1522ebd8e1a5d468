#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of its own:
#   tools/wine-run.sh <wine prefix folder> <program.exe> [arguments...]
# The prefix is made on first use (the cross build passes <build>/wine-prefix),
# with fonts that show Japanese in place of the Windows dialog fonts. Wine's
# own messages are silenced; the program's output and exit status pass through.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 <wine prefix folder> <program.exe> [arguments...]" >&2
  exit 2
fi
# Wine takes an absolute prefix only; a relative one names a folder of the
# current one.
prefix="$(realpath -m -- "$1")"
shift

export WINEPREFIX="$prefix"
export WINEDEBUG=-all
# No installers of Wine's Mono and Gecko: the program uses neither.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}mscoree,mshtml="
# The 64-bit loader itself; the wine script would warn of a missing wine32.
wine=wine
command -v wine64 >/dev/null 2>&1 && wine=wine64
[ -x /usr/lib/wine/wine64 ] && wine=/usr/lib/wine/wine64

# Dialog and UI fonts of Windows, shown with the installed Noto CJK font.
make_prefix() {
  local fonts=("MS Shell Dlg" "MS Shell Dlg 2" "MS UI Gothic" "Segoe UI" "Meiryo UI")
  local reg="$prefix.fonts.reg"
  {
    printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
    for font in "${fonts[@]}"; do
      printf '"%s"="Noto Sans CJK JP"\r\n' "$font"
    done
    printf '\r\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\r\n'
    for font in "${fonts[@]}"; do
      printf '"%s"="Noto Sans CJK JP"\r\n' "$font"
    done
    # Windows draw their own title bars and frames: without a window manager
    # (Xvfb) Wine would otherwise wait 2 s for one at every window's close.
    printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n'
  } >"$reg"
  "$wine" wineboot -i >/dev/null 2>&1 </dev/null
  "$wine" regedit /S "$(winepath_of "$reg")" >/dev/null 2>&1 </dev/null
  "$wine" wineboot -u >/dev/null 2>&1 </dev/null
  wineserver -w
  rm -f "$reg"
}

# The Windows path of a file of this machine (Wine maps / to drive Z:).
winepath_of() {
  local path
  path="$(realpath "$1")"
  printf 'Z:%s' "${path//\//\\}"
}

# Tests run in parallel: one of them makes the prefix, the others wait.
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
if [ ! -f "$prefix/.harvolin-ready" ]; then
  rm -rf "$prefix"
  make_prefix
  touch "$prefix/.harvolin-ready"
fi
flock -u 9
exec 9>&-

exec "$wine" "$@"
