#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite three
# ways, fastest feedback first:
#   build/       every test in the Release build that ./run.sh starts, then
#                its .deb (build/packages/)
#   build-asan/  every test under AddressSanitizer and UndefinedBehaviorSanitizer
#   build-fuzz/  the fuzz targets of the entry parser and of the program's own
#                deflate encoder (clang, libFuzzer), for a bounded time each
#   build-windows/  the Windows x64 build (mingw-w64) and its tests under Wine,
#                the workbooks it writes read back here, its installer
#                installed, run and uninstalled under Wine; then the installer
#                and the portable .zip (build-windows/packages/)
# Any failure or sanitizer report ends the script with a failure.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh --test
jobs="$(nproc)"

stage() { echo "== $1 (at ${SECONDS}s)"; }

stage "Tests of the Release build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DHARVOLIN_REQUIRE_OPTIONAL_PARTS=ON
cmake --build build --parallel "$jobs"
ctest --test-dir build --output-on-failure --parallel "$jobs"
cpack --preset linux

stage "Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# The asan preset: RelWithDebInfo, sanitizers on, no benchmarks, and the
# sanitizers' options (any report fails the test) as its tests' environment.
cmake --preset asan
cmake --build --preset asan --parallel "$jobs"
ctest --preset asan --parallel "$jobs"

stage "Fuzzing the entry parser and the deflate encoder"
# The fuzz targets are a project of their own, with their presets in fuzz/
# (clang, RelWithDebInfo, build-fuzz/).
(
  cd fuzz
  cmake --preset fuzz
  cmake --build --preset fuzz --parallel "$jobs"
  ctest --preset fuzz
)

stage "Windows build and its tests under Wine"
cmake --preset windows
cmake --build --preset windows --parallel "$jobs"
# Window tests need a display: a virtual one, whether or not there is a real
# one, that does not reset whenever its last client goes (a program that
# connects during a reset finds no display).
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --preset windows --parallel "$jobs"
cpack --preset windows
stage "Done"
