#!/usr/bin/env bash
# run-all.sh --- builds the benchmark images, runs this program and its peers on them in the same run, and writes
# the table into bench/README.md (between its TABLE markers).
#
# Each work is timed ROUNDS times, ours and the peers interleaved (ours, peer A, peer B, ours, ...), so that the
# load of a shared machine falls on all of them alike; the table gives medians, the ratio is the median of the
# per-round ratios. Peak memory is the largest resident set of the process (GNU time's %M).
#
# Images are sparse files made at run time under $BENCH_DIR (default /dev/shm, /tmp for the 1 TiB volume) and
# removed at the end. A missing peer is skipped with a line saying so.
#
# Usage: bench/run-all.sh [--rounds N] [--quick] [--build-dir DIR]
#   --quick     a 20,000-file tree and a 64 GiB sparse volume instead of 200,000 files and 1 TiB (a smoke test)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"
rounds=5
quick=0
build="$repo/build/bench"
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    --quick) quick=1; shift ;;
    --build-dir) build="$2"; shift 2 ;;
    *) echo "usage: $0 [--rounds N] [--quick] [--build-dir DIR]" >&2; exit 2 ;;
  esac
done

folders=5000; files=40; bigSize=1T; scanSize=16G
if [ "$quick" = 1 ]; then folders=500; bigSize=64G; scanSize=2G; fi

echo "== building (Release) in $build"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSM_BUILD_BENCH=ON >/dev/null
ninja -C "$build" -j2 salvagemeister-cli ext2_analysis_bench copy_out_bench partition_search_bench \
  raw_scan_bench >/dev/null
cli="$build/salvagemeister-cli"
[ -x "$cli" ] || cli="$(find "$build" -name salvagemeister-cli -type f -perm -u+x | head -1)"

work="$(mktemp -d "${BENCH_DIR:-/dev/shm}/sm-bench-XXXXXX")"
bigWork="$(mktemp -d "${BIG_BENCH_DIR:-/tmp}/sm-bench-big-XXXXXX")"
cleanup() { rm -rf "$work" "$bigWork"; }
trap cleanup EXIT

rows="$work/rows.md"
notes="$work/notes.md"
: >"$rows"
: >"$notes"
have() { command -v "$1" >/dev/null 2>&1; }
note() { echo "- $*" >>"$notes"; echo "   $*"; }

# timed NAME COMMAND...: runs the command (its output thrown away), appends "wall_seconds peak_kib cpu_seconds"
# to $work/NAME.times.
timed() {
  local name="$1"
  shift
  /usr/bin/time -f "%e %M %U %S" -o "$work/time.out" "$@" >/dev/null 2>"$work/$name.err" || {
    echo "   ($name failed: $(tail -1 "$work/$name.err"))"
  }
  awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' "$work/time.out" >>"$work/$name.times"
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
col() { awk -v c="$2" '{ print $c }' "$work/$1.times"; }
medianOf() { col "$1" "$2" | median; }
# The median of the per-round ratios of A's figure in column C to B's.
ratioOf() { paste <(col "$1" "$3") <(col "$2" "$3") | awk '$2 > 0 { print $1 / $2 }' | median; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }

# row WORK IMAGE OURS PEER GOAL: one line of the table from the .times files.
row() {
  local work_="$1" image="$2" ours="$3" peer="$4" goal="$5"
  local peerCell="-" ratio="-" peerM="-"
  local ourCell
  ourCell="$(medianOf "$ours" 1) s ($(medianOf "$ours" 3) s cpu)"
  if [ -s "$work/$peer.times" ]; then
    peerCell="$peer: $(medianOf "$peer" 1) s ($(medianOf "$peer" 3) s cpu)"
    peerM="$(mib "$(medianOf "$peer" 2)")"
    ratio="$(printf '%.2f (cpu %.2f)' "$(ratioOf "$ours" "$peer" 1)" "$(ratioOf "$ours" "$peer" 3)")"
  fi
  echo "| $work_ | $image | $ourCell | $peerCell | $ratio | $(mib "$(medianOf "$ours" 2)") | $peerM | $goal |" >>"$rows"
}

# copyRounds NAME IMAGE SECTORS: ROUNDS copy-outs of every live file of IMAGE by ours, rdump and tsk_recover in
# turn, timed as NAME-ours, NAME-rdump and NAME-tsk.
copyRounds() {
  local name="$1" image="$2" sectors="$3"
  for ((r = 0; r < rounds; r++)); do
    rm -rf "$work/out"
    timed "$name-ours" "$cli" --disk "$image" --quiet recover --start 0 --sectors "$sectors" --to "$work/out" \
      --replace yes --allow-same-disk
    rm -rf "$work/out"
    mkdir -p "$work/out"
    timed "$name-rdump" /sbin/debugfs -R "rdump / $work/out" "$image"
    if have tsk_recover; then
      rm -rf "$work/out"
      timed "$name-tsk" tsk_recover -a "$image" "$work/out"
    fi
  done
  rm -rf "$work/out"
}

echo "== source tree: $folders folders x $files files"
python3 "$here/make_tree.py" "$work/tree" "$folders" "$files"
entries=$((folders * (files + 1)))

mkimage() {  # mkimage TYPE IMAGE: the tree in a file system of 4 KiB blocks (sized to hold it)
  local type="$1" image="$2" size
  size=$(($(du -sk "$work/tree" | cut -f1) * 3 / 2 / 1024 + 256))M
  truncate -s "$size" "$image"
  MKE2FS_CONFIG=/etc/mke2fs.conf /sbin/mke2fs -q -F -t "$type" -b 4096 -N $((entries + 20000)) -d "$work/tree" \
    "$image" >/dev/null
}

for fs in ext3 ext4; do
  image="$work/$fs.img"
  echo "== $fs image with $entries entries"
  mkimage "$fs" "$image"
  sectors=$(($(stat -c %s "$image") / 512))
  # Warm the page cache for every reader alike.
  cat "$image" >/dev/null
  have fls || note "fls (Debian sleuthkit) is not installed: the listing has no peer"
  for ((r = 0; r < rounds; r++)); do
    timed "ls-$fs" "$cli" --disk "$image" --quiet ls --start 0 --sectors "$sectors" --recursive
    have fls && timed "fls-$fs" fls -r -p "$image"
  done
  # Bytes per entry: the listing's peak beside the program's own (its --help).
  timed "help" "$cli" --help
  note "$fs: $(awk -v p="$(medianOf "ls-$fs" 2)" -v b="$(medianOf help 2)" -v n="$entries" \
    'BEGIN { printf "%.0f bytes per entry at the listing'"'"'s peak (%.1f MiB above the program'"'"'s own %.1f MiB)", (p - b) * 1024 / n, (p - b) / 1024, b / 1024 }')"
  row "quick analysis + recursive listing ($entries entries)" "$fs, $(du -h --apparent-size "$image" | cut -f1)" \
    "ls-$fs" "fls-$fs" "≤ 0.5 × fls, memory ≤ fls"

  if [ "$fs" = ext4 ]; then
    echo "== copy-out of every live file into $work"
    copyRounds copy "$image" "$sectors"
    have tsk_recover || note "tsk_recover (Debian sleuthkit) is not installed: the copy-out has one peer"
    row "copy-out of every live file into /dev/shm" "$fs, $(du -h --apparent-size "$image" | cut -f1)" \
      copy-ours copy-rdump "faster than both"
    [ -s "$work/copy-tsk.times" ] && row "copy-out (same, second peer)" "$fs" copy-ours copy-tsk "faster than both"
  fi
  rm -f "$image"
done
rm -rf "$work/tree"

echo "== copy-out of a few large files"
# Sixteen files of 60 MiB (random, so nothing compresses or dedups): the copy is reading and writing, not files.
largeCount=16
[ "$quick" = 1 ] && largeCount=4
mkdir -p "$work/large"
for ((i = 1; i <= largeCount; i++)); do head -c $((60 * 1048576 + i * 4097)) /dev/urandom >"$work/large/f$i.bin"; done
image="$work/large.img"
truncate -s $((largeCount * 64 + 200))M "$image"
/sbin/mke2fs -q -F -t ext4 -b 4096 -d "$work/large" "$image" >/dev/null
rm -rf "$work/large"
sectors=$(($(stat -c %s "$image") / 512))
cat "$image" >/dev/null
copyRounds large "$image" "$sectors"
row "copy-out of $largeCount files of 60 MiB into /dev/shm" "ext4, $(du -h --apparent-size "$image" | cut -f1)" \
  large-ours large-rdump "faster than both"
[ -s "$work/large-tsk.times" ] && row "copy-out of large files (same, second peer)" "ext4" large-ours large-tsk \
  "faster than both"
rm -f "$image"

echo "== lost-data search on a $bigSize ext4 volume (sparse), a few files"
# Three volumes: the big one, one of 8 GiB with the same files (the time should not grow with the inode tables),
# and the big one without uninit_bg and metadata_csum, whose descriptors say nothing: every inode is read.
mkdir -p "$bigWork/few"
for i in $(seq 1 200); do echo "file $i" >"$bigWork/few/f$i.txt"; done
mkvolume() {  # mkvolume IMAGE SIZE [mke2fs options...]
  local image="$1" size="$2"
  shift 2
  truncate -s "$size" "$image"
  /sbin/mke2fs -q -F -t ext4 -J size=64 -E lazy_itable_init=1,nodiscard "$@" -d "$bigWork/few" "$image" >/dev/null
  /sbin/debugfs -w -R "rm /f7.txt" "$image" >/dev/null 2>&1
}
inodesOf() { /sbin/dumpe2fs -h "$1" 2>/dev/null | awk -F: '/^Inode count/ { gsub(/ /, "", $2); print $2 }'; }
mkvolume "$bigWork/big.img" "$bigSize"
mkvolume "$bigWork/small.img" 8G
mkvolume "$bigWork/plain.img" "$bigSize" -O ^metadata_csum,^uninit_bg
bigInodes=$(inodesOf "$bigWork/big.img")
for ((r = 0; r < rounds; r++)); do
  timed lost-big "$cli" --disk "$bigWork/big.img" --quiet ls --start 0 --lost --recursive
  timed lost-small "$cli" --disk "$bigWork/small.img" --quiet ls --start 0 --lost --recursive
  timed lsdel-big /sbin/debugfs -R lsdel "$bigWork/big.img"
done
# Reading every inode table takes long: fewer rounds.
for ((r = 0; r < (rounds + 1) / 2; r++)); do
  timed lost-plain "$cli" --disk "$bigWork/plain.img" --quiet ls --start 0 --lost --recursive
done
row "lost-data search + listing, $bigInodes inodes (202 used), against the same files on 8 GiB ($(inodesOf "$bigWork/small.img") inodes)" \
  "ext4, $bigSize sparse" lost-big lost-small "time ∝ inodes in use: ratio ≈ 1"
row "lost-data search, the same, against debugfs lsdel" "ext4, $bigSize sparse" lost-big lsdel-big "(reference)"
row "lost-data search, the same, against the volume without uninit_bg (every inode read)" "ext4, $bigSize sparse" \
  lost-big lost-plain "(what the skipping buys)"
rm -f "$bigWork"/*.img

echo "== whole-disk partition search and raw carving on a $scanSize sparse disk against cat"
# Three small file systems without a partition table, at 1 GiB, the middle and near the end; 64 MiB of patterned
# data every 2 GiB so the scan has bytes to look at. The rest are holes: what is measured is how close the scan
# comes to the speed at which the kernel can hand the bytes over, i.e. whether parsing keeps up with reading.
scan="$bigWork/scan.img"
truncate -s "$scanSize" "$scan"
scanBytes=$(stat -c %s "$scan")
python3 - "$scan" "$scanBytes" <<'PY'
import sys
path, size = sys.argv[1], int(sys.argv[2])
unit = bytes(range(256)) * 4096
with open(path, "r+b") as f:
    for at in range(0, size, 2 << 30):
        f.seek(at)
        for _ in range(64):
            f.write(unit)
PY
for at in 1 $((scanBytes / 2 / 1048576 / 1024)) $((scanBytes / 1048576 / 1024 - 1)); do
  truncate -s 64M "$bigWork/part.img"
  /sbin/mke2fs -q -F -t ext2 -b 4096 "$bigWork/part.img" >/dev/null
  dd if="$bigWork/part.img" of="$scan" bs=1M seek=$((at * 1024 + 200)) conv=notrunc,sparse status=none
done
rm -f "$bigWork/part.img"
cat "$scan" >/dev/null
for ((r = 0; r < rounds; r++)); do
  timed search-ours "$cli" --disk "$scan" --quiet partitions --search whole
  timed search-cat cat "$scan"
  rm -rf "$bigWork/carved"
  timed carve-ours "$cli" --disk "$scan" --quiet carve --to "$bigWork/carved"
done
rm -rf "$bigWork/carved"
row "whole-disk partition search" "$scanSize sparse, 3 ext2 without a table" search-ours search-cat \
  "≤ 1 / 0.9 × cat's time"
row "raw carving, every type" "$scanSize sparse" carve-ours search-cat "≤ 1 / 0.9 × cat's time"
rm -f "$scan"

echo "== the engine benchmarks (each prints its own ratios, best of its own runs)"
for b in partition_search_bench raw_scan_bench; do
  exe="$(find "$build" -name "$b" -type f -perm -u+x | head -1)"
  TMPDIR="$work" "$exe" >"$work/$b.txt" 2>&1 || note "$b failed: $(tail -1 "$work/$b.txt")"
  grep -iE 'ratio|MB/s|cat' "$work/$b.txt" | sed 's/^/   /'
  grep -iE 'ratio' "$work/$b.txt" | sed "s/^/- $b: /" >>"$notes" || true
  rm -f "$work"/*.img
done

# The journal undelete benchmark, when it is there.
if [ -f "$here/journal_undelete_bench.sh" ]; then
  echo "== journal undelete"
  bash "$here/journal_undelete_bench.sh" --rounds "$rounds" --build-dir "$build" \
    >"$work/journal.txt" 2>&1 || note "journal_undelete_bench.sh failed"
  grep -E '^\|' "$work/journal.txt" >>"$rows" || true
fi

{
  echo "Measured $(date -u +%Y-%m-%d) on $(nproc) cores, $rounds rounds interleaved, medians; warm page cache."
  echo
  echo "| work | image | ours: wall (cpu) | peer: wall (cpu) | ours / peer: wall (cpu) | our peak memory | peer's peak memory | goal |"
  echo "|---|---|---|---|---|---|---|---|"
  cat "$rows"
  echo
  cat "$notes"
} >"$work/results.md"
if grep -q '<!-- TABLE -->' "$here/README.md" 2>/dev/null; then
  awk -v f="$work/results.md" '
    /<!-- TABLE -->/ { print; while ((getline line < f) > 0) print line; skip = 1; next }
    /<!-- END TABLE -->/ { skip = 0 }
    !skip { print }' "$here/README.md" >"$work/README.md"
  cp "$work/README.md" "$here/README.md"
fi
echo "== table"
cat "$work/results.md"
