#!/usr/bin/env bash
# run.sh --- builds if needed, lays out the install folder, and runs the main job on the bundled demo disk:
# the wizard when a display is present, else the command-line recovery.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/ensure-packages.sh $(grep -v '^#' scripts/packages.txt)
# quietly COMMAND...: runs COMMAND without its chatter; when it fails, shows everything it said (the compiler's
# errors) and stops.
quietly() {
  local log
  log=$(mktemp)
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "run.sh: failed: $*" >&2
    exit 1
  fi
  rm -f "$log"
}
build=build/release
quietly cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSM_BUILD_TESTS=OFF
quietly ninja -C "$build" -j2
prefix="$PWD/$build/install-prefix"
install_folder="$prefix/lib/salvagemeister"
quietly cmake --install "$build" --prefix "$prefix"
# Register the install folder in the registry store, as an installer would.
quietly "$prefix/bin/salvagemeister-cli" register-install --folder "$install_folder"
demo="$build/demo/demo-disk.img"
if [ ! -f "$demo" ]; then
  mkdir -p "$(dirname "$demo")"
  bash tools/demo/make-demo-disk.sh "$demo"
fi
echo "Demo disk: $demo"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$prefix/bin/salvagemeister" ]; then
  exec "$prefix/bin/salvagemeister" --disk "$demo" "$@"
fi
# No display: the command-line recovery of the demo disk's first partition, deleted files included.
cli="$prefix/bin/salvagemeister-cli"
out="$build/demo/recovered"
rm -rf "$out"
"$cli" --disk "$demo" partitions
"$cli" --disk "$demo" ls --partition 0 --lost --recursive
exec "$cli" --disk "$demo" recover --partition 0 --lost --to "$out" --replace yes "$@"
