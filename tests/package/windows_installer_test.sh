#!/usr/bin/env bash
# The Windows installer's whole life under Wine, in a Wine prefix made afresh
# (never ~/.wine) whose user has moved the Documents folder away from the
# profile (to OneDrive, as Windows does when asked): a silent install to the
# default folder; its uninstall registry entry and its Start-menu entries;
# the question the installer asks, under a Japanese locale, when started
# again over the installed copy;
# the program started the way its Start-menu entry starts it, one
# calculation with the window's defaults, and the workbook it wrote into
# the moved Documents folder checked here, and again through Explorer as the
# installer's last page starts it; the version resources of the installer and
# of the uninstaller it wrote, which name the program's company as the
# program's own does and as Add/Remove Programs' Publisher does; a silent
# uninstall that leaves no file, no Start-menu entry and no registry key of
# the program behind. Needs a display (Xvfb).
#   windows_installer_test.sh <wine-run.sh> <prefix folder> <installer.exe>
#                             <start_menu_entry_run.exe> <installer_question.exe>
#                             <check_default_workbook.py> <version_resource.py>
set -euo pipefail
wine_run="$1"
prefix="$2"
installer="$3"
entry_run="$4"
installer_question="$5"
check_workbook="$6"
version_resource="$7"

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
# Imports the registry file of the text on standard input (UTF-8), as
# regedit reads one in UTF-16 with a byte-order mark.
import_registry() {
  local file="$prefix/drive_c/import.reg"
  { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE; } >"$file"
  wine regedit /S 'C:\import.reg' >/dev/null 2>&1
  rm -f "$file"
}
# Text $1 as a registry file's REG_EXPAND_SZ value: hex(2): and the bytes
# of its UTF-16 with the ending NUL.
expandable_value() {
  printf 'hex(2):%s' "$(printf '%s\0' "$1" | iconv -f UTF-8 -t UTF-16LE | od -An -v -tx1 |
                        tr -s ' \n' ',' | sed 's/^,//; s/,$//')"
}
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
# The user's Documents folder moved to OneDrive, as Explorer records it: the
# folder the shell names (FOLDERID_Documents) is the moved one, which a path
# made of %USERPROFILE% alone never finds.
documents="$profile/OneDrive/ドキュメント"
mkdir -p "$documents"
shell_folders='HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer'
import_registry <<REG
Windows Registry Editor Version 5.00

[$shell_folders\User Shell Folders]
"Personal"=$(expandable_value '%USERPROFILE%\OneDrive\ドキュメント')

[$shell_folders\Shell Folders]
"Personal"="C:\\\\users\\\\$user\\\\OneDrive\\\\ドキュメント"
REG
wait_for_prefix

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
  echo "$key"
  # Exported as regedit writes them: a string in quotes, a REG_DWORD as dword:.
  for value in '"DisplayName"="ハルヴォリン"' '"DisplayVersion"="1.0.0"' \
               '"DisplayIcon"="C:\\Program Files\\Harvolin\\harvolin.exe"' \
               '"UninstallString"="\"C:\\Program Files\\Harvolin\\Uninstall.exe\""' \
               '"NoModify"=dword:00000001' '"NoRepair"=dword:00000001'; do
    grep -qxF -- "$value" <<<"$key" || problem "the uninstall key has no $value"
  done
  # The installed files' size in KiB, as the installer counted them.
  estimated="$(sed -n 's/^"EstimatedSize"=dword:\([0-9a-f]\{8\}\)$/\1/p' <<<"$key")"
  installed_kib="$(find "$install_dir" -type f -printf '%s\n' | awk '{s += $1} END {print int(s / 1024)}')"
  if [ -z "$estimated" ]; then
    problem "the uninstall key has no EstimatedSize as a REG_DWORD"
  elif (( 16#$estimated < installed_kib - 2 || 16#$estimated > installed_kib + 1 )); then
    problem "EstimatedSize is $((16#$estimated)) KiB; the installed files hold $installed_kib KiB"
  fi
  # No web page of the program exists to point to.
  if grep -q '^"URLInfoAbout"=' <<<"$key"; then problem "the uninstall key has a URLInfoAbout"; fi
else
  problem "no uninstall key $uninstall_key"
fi
shortcuts="$(cd "$prefix/drive_c" && find . -name '*.lnk' -path '*ハルヴォリン*' | sort)"
echo "Start-menu entries:"
echo "$shortcuts"
# The program's entry and the uninstaller's, both named in Japanese, in a
# folder of the program's name.
names="$(xargs -r -d '\n' -n 1 basename <<<"$shortcuts" | sort | tr '\n' '/')"
[ "$names" = "ハルヴォリン.lnk/ハルヴォリンのアンインストール.lnk/" ] ||
  problem "the Start-menu entries are $names"

echo "== The question over the installed copy, under a Japanese locale"
# Cancelled, which leaves the installed copy as it is.
expected="$(printf '%s\n\n%s' 'ハルヴォリンはすでにインストールされています。' \
                    '新しいバージョンをインストールする前に、古いバージョンをアンインストールしますか？')"
installer_path="Z:$(realpath "$installer" | tr / '\\')"
# Wine takes its locale from LANG, whether this machine has the locale or not.
if question="$(env LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 "$wine_run" "$prefix" \
                 "$installer_question" "$installer_path")"; then
  question="$(tr -d '\r' <<<"$question")"
  echo "$question"
  [ "$question" = "$expected" ] || problem "over an installed copy the installer asks: $question"
else
  problem "the installer started over an installed copy asked nothing"
fi
wait_for_prefix
[ -f "$install_dir/harvolin.exe" ] || problem "the cancelled installer removed the installed copy"

echo "== Version resources"
# Each executable's strings, as Properties -> Details shows them.
version_of() { /usr/bin/python3 "$version_resource" "$1"; }
if program_version="$(version_of "$install_dir/harvolin.exe")"; then
  company="$(sed -n 's/^CompanyName=//p' <<<"$program_version")"
  [ -n "$company" ] || problem "harvolin.exe names no company"
  for file in "$installer" "$install_dir/Uninstall.exe"; do
    name="$(basename "$file")"
    if version="$(version_of "$file")"; then
      echo "$name:"; echo "$version"
      for field in CompanyName LegalCopyright ProductName ProductVersion; do
        line="$(grep "^$field=" <<<"$program_version")"
        grep -qxF -- "$line" <<<"$version" || problem "$name's version resource has no $line"
      done
      grep -q '^FileDescription=.' <<<"$version" || problem "$name has no FileDescription"
      grep -qx 'ProductVersion#=1\.0\.0\.0' <<<"$version" ||
        problem "$name's fixed product version is not 1.0.0.0"
    else
      problem "$name has no version resource"
    fi
  done
  grep -qxF -- "\"Publisher\"=\"$company\"" <<<"${key:-}" ||
    problem "Add/Remove Programs' Publisher is not the program's company, $company"
else
  problem "the installed harvolin.exe has no version resource"
fi

# Run twice: as the entry is clicked, and handed to Explorer as the last page
# of the installer does.
for how in "" --through-explorer; do
  echo "== The program, started as its Start-menu entry starts it ${how:-(clicked)}"
  start=$SECONDS
  rm -f "$documents/output.xlsx"
  if output="$(wine "$entry_run" $how)"; then
    echo "$output"
    # The entry's tip, in Japanese.
    description="$(sed -n 's/^description: //p' <<<"$output" | tr -d '\r')"
    LC_ALL=C grep -q $'[\xe3-\xe9]' <<<"$description" ||
      problem "the entry's description is not Japanese: $description"
  else
    echo "$output"
    problem "the Start-menu entry's run ${how:-(clicked)} failed"
  fi
  if [ -f "$documents/output.xlsx" ]; then
    /usr/bin/python3 "$check_workbook" "$documents/output.xlsx" ||
      problem "the workbook in Documents is wrong"
  else
    problem "no output.xlsx in $documents"
  fi
  echo "ran in $((SECONDS - start)) s"
  for elsewhere in "$install_dir" "$profile" "$profile/Documents"; do
    [ ! -e "$elsewhere/output.xlsx" ] || problem "output.xlsx was written into $elsewhere"
  done
done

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
echo "The installer installs, starts in the moved Documents folder and uninstalls cleanly"
