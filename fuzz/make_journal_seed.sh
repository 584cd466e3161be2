#!/bin/sh
# make_journal_seed.sh OUT --- a 64 KiB ext3-like image for the disk_image fuzz target: 1 KiB blocks, a 16-block
# internal journal (mke2fs will not make one under 1024 blocks, so its superblock is written here), a folder with
# two files deleted the way a kernel deletes them (pointers, size and i_blocks zeroed, entries wiped), and the
# live and deleted versions of their inode-table and folder blocks as two checkpointed transactions. The lost
# search of the fuzz target then goes through the journal scan, the live inode copies and the names.
# Needs mke2fs and debugfs (e2fsprogs) and python3.
set -eu
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
img=$work/seed.img
E2FSPROGS_FAKE_TIME=1700000000 mke2fs -q -F -t ext2 -b 1024 -N 16 -m 0 -U 11111111-2222-3333-4444-555555555555 \
  -E hash_seed=66666666-7777-8888-9999-000000000000 "$img" 64
truncate -s 64K "$img"
# Journal superblock v2 (big-endian): magic, type 4, sequence 0; block size, 16 blocks, first log block 1,
# first transaction 1, log empty (start 0); no features; one user.
python3 - "$work/journal.bin" <<'PY'
import struct, sys
sb = struct.pack(">III", 0xC03B3998, 4, 0) + struct.pack(">IIIII", 1024, 16, 1, 1, 0) + struct.pack(">IIII", 0, 0, 0, 0)
sb += bytes(16)                    # s_uuid
sb += struct.pack(">I", 1)         # s_nr_users
# The log blocks hold a filler without the magic: debugfs' write leaves all-zero blocks out as holes.
open(sys.argv[1], "wb").write(sb.ljust(1024, b"\0") + b"\x5a" * (15 * 1024))
PY
printf 'a small file\n' >"$work/a.txt"
python3 -c "import sys; sys.stdout.buffer.write(bytes((i * 7 + 3) % 251 for i in range(2500)))" >"$work/b.bin"
dbg() { E2FSPROGS_FAKE_TIME=1700000000 debugfs -w "$img" -f "$1" >"$work/debugfs.log" 2>&1 || { cat "$work/debugfs.log" >&2; exit 1; }; }
cat >"$work/make.cmd" <<CMD
write $work/journal.bin .journal
ssv journal_inum 12
feature has_journal
mkdir docs
write $work/a.txt docs/a.txt
write $work/b.bin docs/b.bin
CMD
dbg "$work/make.cmd"
# Inodes 13 (docs), 14 and 15 share inode-table block 5 with 128-byte inodes; docs' block is its only one.
table=$(debugfs -R "imap <14>" "$img" 2>/dev/null | sed -n 's/.*located at block \([0-9]*\),.*/\1/p')
folder=$(debugfs -R "bmap docs 0" "$img" 2>/dev/null)
dd if="$img" bs=1024 skip="$table" count=1 status=none >"$work/live.bin"
dd if="$img" bs=1024 skip="$folder" count=1 status=none >>"$work/live.bin"
{
  echo "rm docs/a.txt"
  echo "rm docs/b.bin"
  for ino in 14 15; do
    for f in 0 1 2 3 4 5 6 7 8 9 10 11 IND DIND TIND; do echo "sif <$ino> block[$f] 0"; done
    echo "sif <$ino> size 0"
    echo "sif <$ino> blocks 0"
  done
  echo "zap_block -o 24 -l 1000 -p 0 $folder"
} >"$work/delete.cmd"
dbg "$work/delete.cmd"
dd if="$img" bs=1024 skip="$table" count=1 status=none >"$work/del.bin"
dd if="$img" bs=1024 skip="$folder" count=1 status=none >>"$work/del.bin"
# debugfs writes no journal under 1024 blocks either: the two transactions are written here, each a descriptor
# (two 8-byte tags, the first followed by the UUID), the two blocks and a commit block, then left checkpointed.
blocks=""
for n in 0 1 2 3 4 5 6 7 8; do blocks="$blocks $(debugfs -R "bmap <12> $n" "$img" 2>/dev/null)"; done
python3 - "$img" "$work/live.bin" "$work/del.bin" "$table" "$folder" $blocks <<'PY'
import struct, sys
img, live, dele, table, folder = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
where = [int(b) for b in sys.argv[6:]]
bs = 1024
def header(kind, tid): return struct.pack(">III", 0xC03B3998, kind, tid)
def descriptor(tid):
    tags = struct.pack(">IHH", table, 0, 0) + bytes(16) + struct.pack(">IHH", folder, 0, 2 | 8)
    return (header(1, tid) + tags).ljust(bs, b"\0")
def commit(tid):
    return (header(2, tid) + bytes(0x30 - 12) + struct.pack(">QI", 1700000000 + tid, 0)).ljust(bs, b"\0")
log = [descriptor(1)] + [open(live, "rb").read()[k * bs:(k + 1) * bs] for k in range(2)] + [commit(1)]
log += [descriptor(2)] + [open(dele, "rb").read()[k * bs:(k + 1) * bs] for k in range(2)] + [commit(2)]
with open(img, "r+b") as f:
    f.seek(where[0] * bs)
    sb = bytearray(f.read(bs))
    sb[0x18:0x20] = struct.pack(">II", 3, 0)  # next transaction 3, log empty: both are old ones
    f.seek(where[0] * bs)
    f.write(sb)
    for n, block in enumerate(log, start=1):
        f.seek(where[n] * bs)
        f.write(block)
PY
cp "$img" "$out"
