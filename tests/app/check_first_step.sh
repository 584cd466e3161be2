#!/usr/bin/env bash
# check_first_step.sh BUILD_DIR SOURCE_DIR --- the GUI's --check-first-step on the demo disk: it lists Disk0,
# reaches the partition step with both of the demo disk's partitions, and ends with status 0.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SALVAGEMEISTER_REGISTRY="$work/registry" SALVAGEMEISTER_DRIVE_C="$work/C" XDG_STATE_HOME="$work/state"
export QT_QPA_PLATFORM=offscreen TMPDIR="$work"
unset SALVAGEMEISTER_DISKS SALVAGEMEISTER_PLATFORM PKEXEC_UID SUDO_UID
"$build/src/cli/salvagemeister-cli" register-install --folder "$build/install-folder" >/dev/null
bash "$source/tools/demo/make-demo-disk.sh" "$work/demo.img" >/dev/null
timeout 120 "$build/salvagemeister" --disk "$work/demo.img" --check-first-step >"$work/out.txt" 2>"$work/err.txt" ||
  { cat "$work/out.txt" "$work/err.txt"; exit 1; }
expected=$'step 1: Disk0\nstep 2: Linux Partition 0\nstep 2: Linux Partition 1'
[ "$(cat "$work/out.txt")" = "$expected" ] || { echo "unexpected output:"; cat "$work/out.txt"; exit 1; }
