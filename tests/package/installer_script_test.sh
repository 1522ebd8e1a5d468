#!/usr/bin/env bash
# Checks the pages of the installer in the NSIS script CPack generated for
# it, which an installer run in silence never shows: the licence page shows
# LICENSE (not CPack's placeholder), from a copy NSIS reads as UTF-8 (a
# byte-order mark) with the CRLF line ends it wants; the last page offers to
# start the installed program as the Start-menu entry starts it.
#   installer_script_test.sh <project.nsi> <LICENSE>
set -euo pipefail
script="$1"
license="$2"
problems=()
[ -f "$script" ] || { echo "no installer script $script" >&2; exit 1; }

page="$(sed -n 's/^ *!insertmacro MUI_PAGE_LICENSE "\(.*\)"\r\?$/\1/p' "$script")"
if [ -z "$page" ]; then
  problems+=("the installer has no licence page")
elif [ ! -f "$page" ]; then
  problems+=("the licence page's file $page is not there")
elif ! cmp -s "$page" <(printf '\xef\xbb\xbf'; sed 's/$/\r/' "$license"); then
  problems+=("the licence page shows $page, not LICENSE with a byte-order mark and CRLF")
fi

grep -qxF '!define MUI_FINISHPAGE_RUN "$INSTDIR\.\harvolin.exe"' "$script" ||
  grep -qxF '!define MUI_FINISHPAGE_RUN "$INSTDIR\harvolin.exe"' "$script" ||
  problems+=("the last page does not offer to start harvolin.exe")
grep -qxF '  !define MUI_FINISHPAGE_RUN_PARAMETERS "--documents"' "$script" ||
  problems+=("the last page does not start the program in Documents (--documents)")

if [ ${#problems[@]} -gt 0 ]; then
  printf 'FAILED: %s\n' "${problems[@]}" >&2
  exit 1
fi
echo "$script: licence page $page, last page runs harvolin.exe --documents"
