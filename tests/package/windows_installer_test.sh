#!/usr/bin/env bash
# The Windows installer's whole life under Wine, in a Wine prefix made afresh
# (never ~/.wine): a silent install to the default folder; the program
# started the way its Start-menu entry starts it, one calculation with the
# window's defaults, and the workbook it wrote into the Documents folder
# checked here; a silent uninstall that leaves no file, no Start-menu entry
# and no registry key of the program behind. Needs a display (Xvfb).
#   windows_installer_test.sh <wine-run.sh> <prefix folder> <installer.exe>
#                             <start_menu_entry_run.exe> <check_default_workbook.py>
set -euo pipefail
wine_run="$1"
prefix="$2"
installer="$3"
entry_run="$4"
check_workbook="$5"

# Wine must not copy the Start-menu entries it sees made into this
# machine's own menus.
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
export WINEPREFIX="$prefix"
wine() { "$wine_run" "$prefix" "$@"; }
# Waits for every program of the prefix to end (an uninstaller goes on in a
# copy of itself after the one started returns).
wait_for_prefix() { wineserver -w; }
problems=()
problem() { problems+=("$1"); echo "PROBLEM: $1" >&2; }
# Exports registry key $1 to stdout as UTF-8; fails when the key is absent.
registry_key() {
  local file="$prefix/drive_c/key.reg"
  rm -f "$file"
  wine reg export "$1" 'C:\key.reg' /y >/dev/null 2>&1 || return 1
  iconv -f UTF-16 -t UTF-8 "$file" | tr -d '\r'
  rm -f "$file"
}

echo "== A fresh Wine prefix"
start=$SECONDS
rm -rf "$prefix" "$prefix.lock"
wine cmd /c exit
wait_for_prefix
echo "made in $((SECONDS - start)) s"
user="$(id -un)"
profile="$prefix/drive_c/users/$user"
# Wine links the profile's Documents to this machine's own when there is
# one; the program must write into the prefix, not the home folder.
if [ -L "$profile/Documents" ]; then
  rm "$profile/Documents"
  mkdir "$profile/Documents"
fi

echo "== Silent install"
start=$SECONDS
wine "$installer" /S
wait_for_prefix
echo "installed in $((SECONDS - start)) s"
install_dir="$prefix/drive_c/Program Files/Harvolin"
for file in harvolin.exe Uninstall.exe; do
  [ -f "$install_dir/$file" ] || problem "no $file in $install_dir"
done
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Harvolin'
if key="$(registry_key "$uninstall_key")"; then
  for value in '"DisplayName"="ハルヴォリン"' '"DisplayVersion"="1.0.0"' \
               '"DisplayIcon"="C:\\Program Files\\Harvolin\\harvolin.exe"' \
               '"UninstallString"="\"C:\\Program Files\\Harvolin\\Uninstall.exe\""'; do
    grep -qxF -- "$value" <<<"$key" || problem "the uninstall key has no $value"
  done
else
  problem "no uninstall key $uninstall_key"
fi
shortcuts="$(cd "$prefix/drive_c" && find . -name '*.lnk' -path '*ハルヴォリン*' | sort)"
echo "Start-menu entries:"
echo "$shortcuts"
[ -n "$shortcuts" ] || problem "no Start-menu entry"

echo "== The program, started as its Start-menu entry starts it"
documents="$profile/Documents"
start=$SECONDS
wine "$entry_run" || problem "the Start-menu entry's run failed"
if [ -f "$documents/output.xlsx" ]; then
  /usr/bin/python3 "$check_workbook" "$documents/output.xlsx" ||
    problem "the workbook in Documents is wrong"
else
  problem "no output.xlsx in $documents"
fi
echo "ran in $((SECONDS - start)) s"
[ ! -e "$install_dir/output.xlsx" ] || problem "output.xlsx was written into $install_dir"

echo "== Silent uninstall"
start=$SECONDS
wine 'C:\Program Files\Harvolin\Uninstall.exe' /S
wait_for_prefix
echo "uninstalled in $((SECONDS - start)) s"
[ ! -e "$install_dir" ] || problem "$install_dir is left: $(ls -A "$install_dir")"
left="$(cd "$prefix/drive_c" && find . -iname '*harvolin*' -o -name '*ハルヴォリン*')"
[ -z "$left" ] || problem "files of the program are left: $left"
for key in "$uninstall_key" 'HKLM\Software\Harvolin' 'HKCU\Software\Harvolin' \
           'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Harvolin'; do
  if registry_key "$key" >/dev/null; then problem "registry key $key is left"; fi
done
# The user's workbook is the user's: it stays.
[ -f "$documents/output.xlsx" ] || problem "the uninstall removed the user's output.xlsx"

if [ ${#problems[@]} -gt 0 ]; then
  printf 'FAILED: %s\n' "${problems[@]}" >&2
  exit 1
fi
echo "The installer installs, starts in Documents and uninstalls cleanly"
