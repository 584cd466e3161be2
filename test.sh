#!/usr/bin/env bash
# test.sh --- builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/ensure-packages.sh $(grep -v '^#' scripts/packages.txt)
build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSM_SANITIZE=ON >/dev/null
ninja -C "$build" -j2
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
exec ctest --test-dir "$build" -j2 --output-on-failure --timeout 600
