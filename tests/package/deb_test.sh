#!/usr/bin/env bash
# Checks the .deb that CPack made: its files (the program, its desktop entry
# and icon, its copyright file, nothing under /usr/local), unpacked
# (libraries found, the entry naming the program and its icon, the copyright
# file in Debian's machine-readable format holding LICENSE), and its control
# fields (the libraries the program links, found by dpkg-shlibdeps, and the
# Japanese font).
#   deb_test.sh <packages folder> <version> <LICENSE>
set -euo pipefail
folder="$1"
version="$2"
license="$3"
debs=("$folder"/harvolin_"$version"_*.deb)
[ -f "${debs[0]}" ] || { echo "no harvolin_${version}_*.deb in $folder" >&2; exit 1; }
deb="${debs[0]}"
problems=()

files="$(dpkg-deb -c "$deb" | awk '{print $NF}')"
for expected in ./usr/bin/harvolin ./usr/share/applications/harvolin.desktop \
                ./usr/share/icons/hicolor/scalable/apps/harvolin.svg \
                ./usr/share/doc/harvolin/copyright; do
  grep -qx -- "$expected" <<<"$files" || problems+=("missing $expected")
done
if grep -q '^\./usr/local' <<<"$files"; then problems+=("files under /usr/local"); fi
# The program runs (it is an executable of this machine, not just a file).
mode="$(dpkg-deb -c "$deb" | awk '$NF == "./usr/bin/harvolin" {print $1}')"
[[ "$mode" == -rwxr-xr-x ]] || problems+=("bin/harvolin has mode $mode")

# Unpacked: the program finds every library it links on this machine, and
# the desktop entry starts it by the name it is installed under, with the
# icon it brings.
unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
missing_libraries="$(ldd "$unpacked/usr/bin/harvolin" | grep 'not found' || true)"
[ -z "$missing_libraries" ] || problems+=("libraries not found: $missing_libraries")
entry="$unpacked/usr/share/applications/harvolin.desktop"
if [ -f "$entry" ]; then
  grep -qx 'Exec=harvolin' "$entry" || problems+=("the desktop entry does not start harvolin")
  grep -qx 'Icon=harvolin' "$entry" || problems+=("the desktop entry's icon is not harvolin")
  # What a menu shows of it, in English and, under a Japanese locale, in
  # Japanese of its own.
  for key in Name GenericName Comment; do
    english="$(sed -n "s/^$key=//p" "$entry")"
    japanese="$(sed -n "s/^$key\[ja\]=//p" "$entry")"
    [ -n "$english" ] || problems+=("the desktop entry has no $key")
    if [ -z "$japanese" ]; then
      problems+=("the desktop entry has no $key[ja]")
    elif [ "$japanese" = "$english" ] || ! LC_ALL=C grep -q $'[\xe3-\xe9]' <<<"$japanese"; then
      problems+=("the desktop entry's $key[ja] is not Japanese: $japanese")
    fi
  done
fi

# The copyright file (copyright-format 1.0): one paragraph for every file,
# its holder that of LICENSE, and LICENSE's terms as the Expat licence, each
# line indented by a space and an empty line written " .".
copyright="$unpacked/usr/share/doc/harvolin/copyright"
if [ -f "$copyright" ]; then
  [ "$(head -n 1 "$copyright")" = \
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    problems+=("the copyright file does not start with its Format line")
  holder="$(sed -n 's/^Copyright (c) //p' "$license")"
  for line in 'Upstream-Name: harvolin' 'Files: *' "Copyright: $holder" 'License: Expat'; do
    grep -qxF -- "$line" "$copyright" || problems+=("the copyright file has no line '$line'")
  done
  terms="$(awk '/^License: Expat$/ {terms = 1; next}
                terms && /^ / {line = substr($0, 2); print (line == "." ? "" : line); next}
                terms {exit}' "$copyright")"
  expected_terms="$(sed -n '/^Permission is hereby granted/,$p' "$license")"
  [ -n "$expected_terms" ] || problems+=("$license holds no MIT terms")
  [ "$terms" = "$expected_terms" ] ||
    problems+=("the copyright file's licence is not LICENSE's: $(diff <(echo "$terms") \
                <(echo "$expected_terms") | head -n 5)")
fi

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = harvolin ] || problems+=("package name $(field Package)")
[ "$(field Version)" = "$version" ] || problems+=("version $(field Version)")
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  problems+=("architecture $(field Architecture)")
[ -n "$(field Maintainer)" ] || problems+=("no maintainer")
[ -n "$(field Description)" ] || problems+=("no description")
depends="$(field Depends)"
# One from dpkg-shlibdeps for each kind of library the program links, with
# the versions it needs, and the font named by hand.
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 zlib1g fonts-noto-cjk; do
  pattern="${package//+/\\+}"
  grep -Eq "(^|, )$pattern( \(|,|$)" <<<"$depends" || problems+=("Depends lacks $package")
done
grep -Eq 'libqt6widgets6 \(>= [0-9.]+\)' <<<"$depends" ||
  problems+=("Depends has no version of libqt6widgets6")

dpkg-deb -I "$deb"
if [ ${#problems[@]} -gt 0 ]; then
  printf '%s\n' "${problems[@]}" >&2
  exit 1
fi
