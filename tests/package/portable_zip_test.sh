#!/usr/bin/env bash
# Checks the portable .zip: one folder holding the program and its licence
# and nothing else, every entry intact, the licence LICENSE's text as
# Windows' text files are written (UTF-8 with a byte-order mark, CRLF).
#   portable_zip_test.sh <harvolin-<version>-win64.zip> <LICENSE>
set -euo pipefail
zip="$1"
license="$2"
unzip -tq "$zip"
folder="$(basename "$zip" .zip)"
entries="$(unzip -Z1 "$zip" | grep -v '/$' | sort)"
expected="$(printf '%s\n' "$folder/LICENSE.txt" "$folder/harvolin.exe" | sort)"
if [ "$entries" != "$expected" ]; then
  echo "$zip holds:" >&2
  echo "$entries" >&2
  echo "expected:" >&2
  echo "$expected" >&2
  exit 1
fi
if ! cmp <(unzip -p "$zip" "$folder/LICENSE.txt") \
         <(printf '\xef\xbb\xbf'; sed 's/$/\r/' "$license"); then
  echo "$folder/LICENSE.txt is not LICENSE with a byte-order mark and CRLF line ends" >&2
  exit 1
fi
