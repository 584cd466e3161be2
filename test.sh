#!/usr/bin/env bash
# test.sh --- builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
# test.sh --quick --- the edit-test loop: a plain build in a tree of its own and every test, without the
# sanitizer build and without fuzzing. Arguments after --quick go to ctest (for example -R ext2).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/ensure-packages.sh $(grep -v '^#' scripts/packages.txt)
if [ "${1:-}" = "--quick" ]; then
  shift
  build=build/quick
  launcher=()  # ccache, when there is one, makes rebuilds after small edits short
  command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" >/dev/null
  ninja -C "$build" -j2
  exec ctest --test-dir "$build" -j2 --output-on-failure --timeout 600 "$@"
fi
build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSM_SANITIZE=ON >/dev/null
ninja -C "$build" -j2
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
# The fuzz targets: clang builds them in a tree of their own; each runs a fixed number of inputs from a fixed seed.
# New inputs go to a temporary folder, so the checked-in seeds never change.
fuzz_build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON \
  -DSM_BUILD_TESTS=OFF >/dev/null
ninja -C "$fuzz_build" -j2 state_loader_fuzz disk_image_fuzz raw_document_fuzz journal_fuzz
run_fuzzer() {  # run_fuzzer TARGET RUNS MAX_LEN
  local corpus
  corpus=$(mktemp -d)
  if ! "$fuzz_build/fuzz/$1" -runs="$2" -seed=1 -max_len="$3" -timeout=10 -artifact_prefix="$fuzz_build/" \
    "$corpus" "fuzz/corpus/${1%_fuzz}" >"$fuzz_build/$1.log" 2>&1; then
    cat "$fuzz_build/$1.log"
    rm -rf "$corpus"
    exit 1
  fi
  rm -rf "$corpus"
  echo "$1: $2 runs, no crash, hang, leak or out-of-bounds access"
}
run_fuzzer state_loader_fuzz 200000 4096
run_fuzzer disk_image_fuzz 30000 131072
run_fuzzer raw_document_fuzz 50000 16384
run_fuzzer journal_fuzz 40000 16384
exec ctest --test-dir "$build" -j2 --output-on-failure --timeout 600
