#!/usr/bin/env bash
# build-package.sh --- builds the Debian package: a release build for the /usr prefix in build/package, then
# `cpack -G DEB`. Prints the path of build/package/salvagemeister_<version>_amd64.deb on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-packages.sh $(grep -v '^#' scripts/packages.txt)
build=build/package
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSM_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  "${launcher[@]}" >/dev/null
ninja -C "$build" -j2 >"$build/ninja.log" 2>&1 || { cat "$build/ninja.log" >&2; exit 1; }
rm -f "$build"/salvagemeister_*.deb
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
ls "$PWD/$build"/salvagemeister_*_amd64.deb
