#!/usr/bin/env bash
# run.sh --- builds if needed, lays out the install folder, and runs the main job on the bundled demo disk:
# the wizard when a display is present, else the command-line recovery.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/ensure-packages.sh $(grep -v '^#' scripts/packages.txt)
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSM_BUILD_TESTS=OFF >/dev/null
ninja -C "$build" -j2 >/dev/null
install_folder="$PWD/$build/install-folder"
cmake --install "$build" --prefix "$install_folder" >/dev/null
# Register the install folder in the registry store, as an installer would.
"$build/src/cli/salvagemeister-cli" register-install --folder "$install_folder" >/dev/null
demo="$build/demo/demo-disk.img"
if [ ! -f "$demo" ]; then
  mkdir -p "$(dirname "$demo")"
  bash tools/demo/make-demo-disk.sh "$demo"
fi
echo "Demo disk: $demo"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$install_folder/bin/salvagemeister" ]; then
  exec "$install_folder/bin/salvagemeister" --disk "$demo" "$@"
fi
# No display: the command-line recovery of the demo disk's first partition, deleted files included.
cli="$install_folder/bin/salvagemeister-cli"
out="$build/demo/recovered"
rm -rf "$out"
"$cli" --disk "$demo" partitions
"$cli" --disk "$demo" ls --partition 0 --lost --recursive
exec "$cli" --disk "$demo" recover --partition 0 --lost --to "$out" --replace yes "$@"
