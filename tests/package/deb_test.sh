#!/usr/bin/env bash
# Checks the .deb that CPack made: its files (the program, its desktop entry
# and icon, nothing under /usr/local), unpacked (libraries found, the entry
# naming the program and its icon), and its control fields (the libraries
# the program links, found by dpkg-shlibdeps, and the Japanese font).
#   deb_test.sh <packages folder> <version>
set -euo pipefail
folder="$1"
version="$2"
debs=("$folder"/harvolin_"$version"_*.deb)
[ -f "${debs[0]}" ] || { echo "no harvolin_${version}_*.deb in $folder" >&2; exit 1; }
deb="${debs[0]}"
problems=()

files="$(dpkg-deb -c "$deb" | awk '{print $NF}')"
for expected in ./usr/bin/harvolin ./usr/share/applications/harvolin.desktop \
                ./usr/share/icons/hicolor/scalable/apps/harvolin.svg; do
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
