#!/usr/bin/env bash
# Checks the portable .zip: one folder holding the program and nothing else,
# every entry intact.
#   portable_zip_test.sh <harvolin-<version>-win64.zip>
set -euo pipefail
zip="$1"
unzip -tq "$zip"
folder="$(basename "$zip" .zip)"
entries="$(unzip -Z1 "$zip" | grep -v '/$')"
if [ "$entries" != "$folder/harvolin.exe" ]; then
  echo "$zip holds:" >&2
  echo "$entries" >&2
  echo "expected $folder/harvolin.exe alone" >&2
  exit 1
fi
