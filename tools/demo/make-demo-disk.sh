#!/usr/bin/env bash
# make-demo-disk.sh OUT.img --- builds the bundled demo disk: a partitioned image holding two ext2/ext3 file
# systems with a few documents, one of them deleted afterwards, so every mode has something to find.
set -euo pipefail
out=${1:?usage: make-demo-disk.sh OUT.img}
export PATH=/usr/sbin:/sbin:$PATH E2FSPROGS_FAKE_TIME=1167854940 MKE2FS_CONFIG=/dev/null TZ=UTC
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Source trees.
mkdir -p "$work/home/Documents/Reports" "$work/home/Pictures" "$work/srv/www"
for i in 1 2 3; do
  perl -e "print 'Quarterly report $i. ' x 400" > "$work/home/Documents/Reports/report-$i.txt"
done
perl -e 'print "Meeting notes\n" x 50' > "$work/home/Documents/notes.txt"
perl -e 'srand(7); print map { chr(int(rand(256))) } 1..70000' > "$work/home/Pictures/holiday.raw"
perl -e 'print "To be deleted\n" x 100' > "$work/home/Documents/deleted-draft.txt"
echo '<html><body>It works</body></html>' > "$work/srv/www/index.html"
touch -d '2007-01-03 20:09:00' $(find "$work/home" "$work/srv")

quietly() { "$@" >"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }; }
quietly mke2fs -q -F -t ext2 -b 1024 -I 128 -O none,filetype,sparse_super -U 6f1c4a3e-2b5d-4e8f-9a01-23456789abcd \
  -d "$work/home" "$work/p1.img" 16384
quietly mke2fs -q -F -t ext3 -b 4096 -I 256 -O none,filetype,sparse_super,has_journal \
  -U 1f1c4a3e-2b5d-4e8f-9a01-23456789abcd -d "$work/srv" "$work/p2.img" 4096
debugfs -w -R "rm /Documents/deleted-draft.txt" "$work/p1.img" >/dev/null 2>&1

# 64 MiB disk: primary 0x83 at 2048 (16 MiB), swap, extended at 40960 with one logical 0x83 (16 MiB).
rm -f "$out"
truncate -s 64M "$out"
entry() { perl -e 'print pack("C4 C C3 V V", 0,0,0,0, $ARGV[0], 0,0,0, $ARGV[1], $ARGV[2])' "$@"; }
table() {  # table SECTOR ENTRY... (type start count triples)
  local sector=$1; shift
  { perl -e 'print "\0" x 446'
    while [ $# -gt 0 ]; do entry "$1" "$2" "$3"; shift 3; done
  } > "$work/table"
  local size; size=$(stat -c %s "$work/table")
  perl -e 'print "\0" x (510 - $ARGV[0]), "\x55\xAA"' "$size" >> "$work/table"
  dd if="$work/table" of="$out" bs=512 seek="$sector" conv=notrunc status=none
}
table 0 131 2048 32768 130 34816 4096 5 40960 90112
table 40960 131 2048 32768
dd if="$work/p1.img" of="$out" bs=512 seek=2048 conv=notrunc,sparse status=none
dd if="$work/p2.img" of="$out" bs=512 seek=43008 conv=notrunc,sparse status=none
