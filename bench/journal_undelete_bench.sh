#!/bin/bash
# journal_undelete_bench.sh --- times the lost-data search with the journal (recover --lost --deleted only) on an
# ext3 image of ~200,000 files whose journal is full of the live and deleted versions of files deleted the way a
# kernel deletes them, against extundelete --restore-all in the same run, and counts the files each brings back
# bit-exact (ours under their former path, extundelete's by content, as it names them file.NNN).
#
# Usage: bench/journal_undelete_bench.sh [--rounds N] [--build-dir DIR] [folders] [filesPerFolder]
#   folders and files per folder default to 2000 and 100; each program runs N times (default: RUNS, else 3),
#   interleaved, and the medians count. The last line is a row of bench/run-all.sh's table.
# Environment: SM_CLI (default: the one in --build-dir, else build/release/src/cli/salvagemeister-cli, else
# build/dev/...), BENCH_DIR (default /tmp). Needs mke2fs, debugfs and dumpe2fs (e2fsprogs), python3 and GNU time;
# extundelete is skipped with a message when it is not installed.
set -euo pipefail

runs=${RUNS:-3}
build_dir=""
positional=()
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) runs="$2"; shift 2 ;;
    --build-dir) build_dir="$2"; shift 2 ;;
    *) positional+=("$1"); shift ;;
  esac
done
folders=${positional[0]:-2000}
per_folder=${positional[1]:-100}
here=$(cd "$(dirname "$0")/.." && pwd)
cli=${SM_CLI:-}
if [ -z "$cli" ] && [ -n "$build_dir" ]; then
  cli=$(find "$build_dir" -name salvagemeister-cli -type f -perm -u+x 2>/dev/null | head -1)
fi
if [ -z "$cli" ]; then
  for b in release dev; do
    if [ -x "$here/build/$b/src/cli/salvagemeister-cli" ]; then cli="$here/build/$b/src/cli/salvagemeister-cli"; break; fi
  done
fi
if [ -z "$cli" ] || [ ! -x "$cli" ]; then echo "salvagemeister-cli not built (set SM_CLI)" >&2; exit 1; fi
for tool in mke2fs debugfs dumpe2fs python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: install e2fsprogs and python3" >&2; exit 1; }
done

work=$(mktemp -d "${BENCH_DIR:-/tmp}/sm-journal-bench-XXXXXX")
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
echo "work folder: $work"

python3 - "$work" "$folders" "$per_folder" <<'PY'
# Builds the image: the source tree, mke2fs -d, then batches of folders deleted kernel-style with their live and
# deleted inode-table and directory blocks journalled, until the journal is full.
import hashlib, os, re, subprocess, sys

work, folders, per_folder = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
bs = 1024
src = os.path.join(work, "src")
img = os.path.join(work, "fs.img")

def content(f, i):
    seed = hashlib.sha256(f"{f}/{i}".encode()).digest()
    return (seed * 40)[: 200 + (f * 7919 + i * 104729) % 1400]

for f in range(folders):
    d = os.path.join(src, f"d{f:05d}")
    os.makedirs(d)
    for i in range(per_folder):
        with open(os.path.join(d, f"file{i:04d}.dat"), "wb") as out:
            out.write(content(f, i))
files = folders * per_folder
size_blocks = files * 3 + 65536
subprocess.run(["mke2fs", "-q", "-F", "-t", "ext3", "-b", str(bs), "-I", "256", "-N", str(files + 20000),
                "-d", src, img, str(size_blocks)], check=True)

def debugfs(requests, write=False):
    script = os.path.join(work, "requests")
    with open(script, "w") as out:
        out.write("\n".join(requests) + "\n")
    args = ["debugfs"] + (["-w"] if write else []) + ["-f", script, img]
    return subprocess.run(args, capture_output=True, text=True).stdout

dump = subprocess.run(["dumpe2fs", img], capture_output=True, text=True).stdout
inodes_per_group = int(re.search(r"Inodes per group:\s+(\d+)", dump).group(1))
tables = [int(m) for m in re.findall(r"Inode table at (\d+)-", dump)]
journal_blocks = int(re.search(r"Total journal blocks:\s+(\d+)", dump).group(1))

def table_block(ino):
    group, index = divmod(ino - 1, inodes_per_group)
    return tables[group] + index * 256 // bs

def read_block(b):
    with open(img, "rb") as f:
        f.seek(b * bs)
        return f.read(bs)

# Batches of folders until the live and deleted copies would no longer fit.
budget = journal_blocks - 64
deleted = {}
batch_requests = []
chosen = []
f = 0
step = max(folders // 1000, 1)  # spread over the volume; the journal fills first
while f < folders and budget > 0:
    name = f"d{f:05d}"
    listing = debugfs([f"ls -l /{name}", f"blocks /{name}"])
    inodes = [int(m) for m in re.findall(r"^\s*(\d+)\s+100644", listing, re.M)]
    dir_blocks = [int(x) for x in listing.strip().splitlines()[-1].split()]
    blocks = sorted({table_block(i) for i in inodes} | set(dir_blocks))
    need = 2 * (len(blocks) + 2 + len(blocks) // 100)
    if need > budget:
        break
    budget -= need
    chosen.append((name, blocks, dir_blocks))
    f += step

live = {b: read_block(b) for _, blocks, _ in chosen for b in blocks}
requests = []
for name, blocks, dir_blocks in chosen:
    for i in range(per_folder):
        path = f"/{name}/file{i:04d}.dat"
        requests.append(f"rm {path}")
        deleted[path] = content(int(name[1:]), i)
listing = debugfs([f"ls -l /{name}" for name, _, _ in chosen])
debugfs(requests, write=True)
# What debugfs leaves and a kernel does not: pointers, size and i_blocks zeroed, entries wiped.
zero = []
for ino in sorted({int(m) for m in re.findall(r"^\s*(\d+)\s+100644", listing, re.M)}):
    fields = [f"block[{k}]" for k in range(12)] + ["block[IND]", "block[DIND]", "block[TIND]", "size", "blocks"]
    zero += [f"sif <{ino}> {field} 0" for field in fields]
for name, blocks, dir_blocks in chosen:
    for k, b in enumerate(dir_blocks):
        start = 24 if k == 0 else 8
        zero.append(f"zap_block -o {start} -l {bs - start} -p 0 {b}")
debugfs(zero, write=True)
dead = {b: read_block(b) for b in live}

journal = []
for n, (name, blocks, _) in enumerate(chosen):
    for label, copies in (("live", live), ("dead", dead)):
        data = os.path.join(work, f"{label}{n}.bin")
        with open(data, "wb") as out:
            for b in blocks:
                out.write(copies[b])
        journal += ["jo", "jw -b " + ",".join(map(str, blocks)) + " " + data, "jc"]
debugfs(journal, write=True)
debugfs(["jr"], write=True)
# The volume as partition 0 of a disk image (MBR, one Linux partition at sector 2048), copied sparsely.
sectors = os.path.getsize(img) // 512
mbr = bytearray(512)
mbr[446 + 4] = 0x83
mbr[446 + 8:446 + 12] = (2048).to_bytes(4, "little")
mbr[446 + 12:446 + 16] = sectors.to_bytes(4, "little")
mbr[510:512] = b"\x55\xaa"
with open(os.path.join(work, "disk.img"), "wb") as disk, open(img, "rb") as fs:
    disk.write(mbr)
    disk.truncate(2048 * 512 + sectors * 512)
    offset = 2048 * 512
    while chunk := fs.read(1 << 20):
        if chunk.count(0) != len(chunk):
            disk.seek(offset)
            disk.write(chunk)
        offset += len(chunk)
with open(os.path.join(work, "expected.txt"), "w") as out:
    for path, data in sorted(deleted.items()):
        out.write(f"{path[1:]}\t{hashlib.sha256(data).hexdigest()}\n")
print(f"files: {files}, folders: {folders}, deleted kernel-style: {len(deleted)} in {len(chosen)} folders, "
      f"journal: {journal_blocks} blocks")
PY

count_exact() {  # count_exact <output folder> <by-path|by-content>
  python3 - "$work/expected.txt" "$1" "$2" <<'PY'
import hashlib, os, sys
expected = dict(line.rstrip("\n").split("\t") for line in open(sys.argv[1]))
root, mode = sys.argv[2], sys.argv[3]
found = {}
for dirpath, _, names in os.walk(root):
    for n in names:
        p = os.path.join(dirpath, n)
        found[os.path.relpath(p, root)] = hashlib.sha256(open(p, "rb").read()).hexdigest()
if mode == "by-path":
    prefix = "Deleted File(s)/"
    print(sum(1 for path, h in expected.items() if found.get(prefix + path) == h))
else:
    pool = {}
    for h in found.values():
        pool[h] = pool.get(h, 0) + 1
    hits = 0
    for h in expected.values():
        if pool.get(h, 0) > 0:
            pool[h] -= 1
            hits += 1
    print(hits)
PY
}

deleted=$(wc -l < "$work/expected.txt")
image_size=$(du -h --apparent-size "$work/fs.img" | cut -f1)

# timed NAME COMMAND...: runs the command in the current folder, appends "wall peak_kib cpu" to $work/NAME.times.
timed() {
  local name="$1"
  shift
  /usr/bin/time -f "%e %M %U %S" -o "$work/time.out" "$@" >"$work/$name.log" 2>&1 || true
  awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' "$work/time.out" >>"$work/$name.times"
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
col() { awk -v c="$2" '{ print $c }' "$work/$1.times"; }
medianOf() { col "$1" "$2" | median; }
ratioOf() { paste <(col ours "$1") <(col peer "$1") | awk '$2 > 0 { print $1 / $2 }' | median; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }

# Ours and the peer alternate, so that the load of a shared machine falls on both alike.
have_peer=0
command -v extundelete >/dev/null && have_peer=1
: >"$work/ours.times"
: >"$work/peer.times"
for _ in $(seq "$runs"); do
  rm -rf "$work/ours"
  timed ours "$cli" --quiet --disk "$work/disk.img" recover --partition 0 --lost --deleted only --to "$work/ours"
  if [ "$have_peer" = 1 ]; then
    # extundelete writes into RECOVERED_FILES of the folder it runs in.
    rm -rf "$work/peer"
    mkdir "$work/peer"
    (cd "$work/peer" && timed peer extundelete --restore-all "$work/fs.img")
  fi
done
ours_exact=$(count_exact "$work/ours" by-path)
grep "through the journal" "$work/ours.log" || true
printf "salvagemeister-cli recover --lost: %s s (median of %s), %s of %s deleted files bit-exact under their own path\n" \
  "$(medianOf ours 1)" "$runs" "$ours_exact" "$deleted"
peer_cell="-"
ratio="-"
peer_mem="-"
peer_said="extundelete not installed"
if [ "$have_peer" = 1 ]; then
  peer_exact=$(count_exact "$work/peer" by-content)
  printf "extundelete --restore-all: %s s (median of %s), %s of %s deleted files bit-exact (by content; names not kept)\n" \
    "$(medianOf peer 1)" "$runs" "$peer_exact" "$deleted"
  peer_cell="extundelete: $(medianOf peer 1) s ($(medianOf peer 3) s cpu)"
  ratio=$(printf '%.2f (cpu %.2f)' "$(ratioOf 1)" "$(ratioOf 3)")
  peer_mem=$(mib "$(medianOf peer 2)")
  peer_said="extundelete $peer_exact by content, unnamed"
  printf "ratio (ours / extundelete): %s\n" "$ratio"
else
  echo "extundelete is not installed: no comparison (apt-get install extundelete)"
fi
# A row of bench/run-all.sh's table.
echo "| lost-data search with the journal + copy-out of the deleted files ($deleted deleted of $((folders * per_folder))) | ext3 1 KiB, $image_size, full journal | $(medianOf ours 1) s ($(medianOf ours 3) s cpu) | $peer_cell | $ratio | $(mib "$(medianOf ours 2)") | $peer_mem | every deleted file bit-exact under its path: ours $ours_exact of $deleted, $peer_said |"
