#!/usr/bin/env bash
# Checks the pages of the installer in the NSIS script CPack generated for
# it, which an installer run in silence never shows: the licence page shows
# LICENSE (not CPack's placeholder), from a copy NSIS reads as UTF-8 (a
# byte-order mark) with the CRLF line ends it wants; the last page offers to
# start the installed program through its Start-menu entry, handed to the
# user's own shell by Explorer so that it runs as the signed-in user, not
# with the installer's administrator rights; the question asked over an
# installed copy (and its failure) is Japanese under a Japanese locale, not
# CPack's English.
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
# The page's check box calls the function instead of starting the program
# itself, and the function hands the Start-menu entry to Explorer.
entry='$SMPROGRAMS\$STARTMENU_FOLDER\ハルヴォリン.lnk'
function="$(sed -n 's/^ *!define MUI_FINISHPAGE_RUN_FUNCTION \([^ ]*\)\r\?$/\1/p' "$script")"
if [ -z "$function" ]; then
  problems+=("the last page starts the program itself, with the installer's rights")
else
  body="$(sed -n "/^ *Function $function\r\?\$/,/^ *FunctionEnd/p" "$script" | sed 's/^ *//; s/\r$//')"
  first_exec="$(grep -m 1 '^Exec ' <<<"$body" || true)"
  [ "$first_exec" = "Exec '\"\$WINDIR\\explorer.exe\" \"$entry\"'" ] ||
    problems+=("the last page's $function starts ${first_exec:-nothing}, not $entry through Explorer")
  grep -qxF "IfFileExists \"$entry\" 0 without_entry" <<<"$body" ||
    problems+=("the last page's $function does not look for $entry first")
fi

# Over an installed copy: the question and its failure are LangStrings, in
# Japanese for a Japanese locale; CPack's English text is asked nowhere.
declare -A japanese=(
  [HarvolinAlreadyInstalled]='ハルヴォリンはすでにインストールされています。$\n$\n新しいバージョンをインストールする前に、古いバージョンをアンインストールしますか？'
  [HarvolinUninstallFailed]='アンインストールに失敗しました。'
)
for name in "${!japanese[@]}"; do
  grep -qxF "  LangString $name \${LANG_JAPANESE} \"${japanese[$name]}\"" "$script" ||
    problems+=("no Japanese $name: ${japanese[$name]}")
  grep -q "^ *LangString $name \${LANG_ENGLISH} " "$script" ||
    problems+=("no English $name")
  grep -v '^ *LangString ' "$script" | grep -qF "\"\$($name)\"" ||
    problems+=("no message box asks $name")
done
if grep -n '^ *"[^$]*is already installed\|^ *MessageBox .*"Uninstall failed\.' "$script"; then
  problems+=("the installer asks CPack's English question")
fi

if [ ${#problems[@]} -gt 0 ]; then
  printf 'FAILED: %s\n' "${problems[@]}" >&2
  exit 1
fi
echo "$script: licence page $page, last page runs $entry through Explorer as the user," \
     "Japanese questions over an installed copy"
