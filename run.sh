#!/usr/bin/env bash
# Installs what is missing, builds the program (Release) into the checkout's
# build/ and starts it in the folder this script was called from, where it
# writes output.xlsx.
set -euo pipefail
checkout="$(cd "$(dirname "$0")" && pwd)"
"$checkout/tools/install-deps.sh"
cmake -S "$checkout" -B "$checkout/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DHARVOLIN_BUILD_BENCH=OFF
cmake --build "$checkout/build" --parallel "$(nproc)"
exec "$checkout/build/bin/harvolin"
