#!/usr/bin/env bash
# Installs the Debian packages that building and running the program need,
# skipping those already present; with --test also what the tests, the
# sanitizer build, the fuzz target and the benchmarks need.
# Uses sudo when not run as root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev libboost-dev zlib1g-dev libacl1-dev
  fonts-noto-cjk
)
if [ "${1:-}" = "--test" ]; then
  # libclang-rt-dev is the sanitizer and fuzzer runtime of Debian's default
  # clang, whatever its version on this release. libxlsxwriter is the peer the
  # benchmarks measure the workbook against; openpyxl, LibreOffice and
  # Gnumeric read the written workbooks in the tests, and unzip tests their
  # archives. ICU
  # generates the program's Unicode table and is what the tests compare it with.
  # mingw-w64 (its -posix compilers), zlib for it, Wine, NSIS and a virtual
  # display build the Windows program here, test it and make its installer.
  # xdotool, D-Bus and AT-SPI drive the real program in a virtual display as
  # a user and a screen reader would.
  packages+=(
    libgtest-dev libbenchmark-dev libzip-dev libpugixml-dev libxlsxwriter-dev libicu-dev
    clang libclang-rt-dev
    python3-openpyxl libreoffice-calc-nogui gnumeric unzip
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 wine nsis xvfb
    xdotool dbus-daemon at-spi2-core python3-pyatspi
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
