#!/usr/bin/env bash
# check-package.sh DEB --- installs the package on this machine with apt, checks what a user and a desktop
# see of it, starts the installed GUI offscreen on a test image through the wizard's first step, and removes
# the package again, checking that nothing of it stays behind. Needs root or sudo; refuses to run when the
# package is already installed (it would remove the user's copy).
set -euo pipefail
deb=$(realpath "${1:?usage: check-package.sh salvagemeister_VERSION_amd64.deb}")
cd "$(dirname "$0")/.."
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if dpkg-query -W -f='${Status}' salvagemeister 2>/dev/null | grep -q 'install ok installed'; then
  echo "check-package.sh: salvagemeister is installed already; remove it first" >&2
  exit 1
fi
work=$(mktemp -d)
chmod 755 "$work"
cleanup() {
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -qq purge -y salvagemeister \
    >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
step() { echo "check-package: $*"; }

step "dpkg-deb --info: name, version, architecture and dependencies"
dpkg-deb --field "$deb" Package Version Architecture Depends
dpkg-deb --field "$deb" Depends | grep -q 'libqt6widgets6' || { echo "no Qt dependency found" >&2; exit 1; }

step "apt install $deb"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -qq install -y "$deb" >/dev/null

step "salvagemeister-cli --help, man -w, desktop-file-validate, appstreamcli validate"
salvagemeister-cli --help >/dev/null
man -w salvagemeister-cli
man -w salvagemeister
desktop-file-validate /usr/share/applications/io.github.salvagemeister.Salvagemeister.desktop
appstreamcli validate --no-net /usr/share/metainfo/io.github.salvagemeister.Salvagemeister.metainfo.xml
for size in 16x16 32x32 48x48 256x256 scalable; do
  ls /usr/share/icons/hicolor/$size/apps/salvagemeister.* >/dev/null
done
test -f /usr/share/bash-completion/completions/salvagemeister-cli
grep -q '>/usr/bin/salvagemeister<' /usr/share/polkit-1/actions/io.github.salvagemeister.Salvagemeister.policy

step "the installed programs as a normal user: no registration, a read-only install folder"
bash tools/demo/make-demo-disk.sh "$work/demo.img" >/dev/null
chmod 644 "$work/demo.img"
home="$work/home"
mkdir -p "$home"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody "$home"
  as_user=(runuser -u nobody --)
fi
user_env=(env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8)
"${as_user[@]}" "${user_env[@]}" salvagemeister-cli --disk "$work/demo.img" partitions | tee "$work/cli.txt"
grep -q '^0 ' "$work/cli.txt"
"${as_user[@]}" "${user_env[@]}" QT_QPA_PLATFORM=offscreen timeout 120 \
  salvagemeister --disk "$work/demo.img" --check-first-step 2>"$work/gui.err" | tee "$work/gui.txt" ||
  { cat "$work/gui.err" >&2; exit 1; }
grep -q '^step 2: Linux Partition 0$' "$work/gui.txt"
grep -q 'Salvagemeister For Linux' "$home/.local/state/salvagemeister/ActivityLog.txt"
test ! -e /usr/lib/salvagemeister/ActivityLog.txt

step "apt remove: nothing of the package stays behind"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -qq purge -y salvagemeister >/dev/null
left=$(ls -d /usr/lib/salvagemeister /usr/bin/salvagemeister /usr/bin/salvagemeister-cli \
  /usr/share/applications/io.github.salvagemeister.Salvagemeister.desktop 2>/dev/null || true)
[ -z "$left" ] || { echo "left behind: $left" >&2; exit 1; }
step "passed"
