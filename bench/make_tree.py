#!/usr/bin/env python3
"""Makes the source tree of the file-system benchmarks: FOLDERS folders (50 at the top, the rest one level below
them), FILES files in each. Small files mostly, every eighth of a few blocks, every 200th of a megabyte; contents
differ per file so that a copy-out can be checked byte for byte.

Usage: make_tree.py ROOT [FOLDERS] [FILES]   (defaults 5000 and 40)
"""
import os
import sys


def content(seed: int, size: int) -> bytes:
    # A cheap per-file pattern: the seed's bytes repeated, so files differ without costing a random generator.
    unit = seed.to_bytes(4, "little") + b"salvage-bench"
    return (unit * (size // len(unit) + 1))[:size]


def main() -> None:
    root = sys.argv[1]
    folders = int(sys.argv[2]) if len(sys.argv) > 2 else 5000
    files = int(sys.argv[3]) if len(sys.argv) > 3 else 40
    for f in range(folders):
        folder = f"top{f}" if f < 50 else f"top{f % 50}/sub{f}"
        path = os.path.join(root, folder)
        os.makedirs(path, exist_ok=True)
        for i in range(files):
            n = f * files + i
            size = 1048576 + 17 if n % 200 == 0 else 13000 if i % 8 == 0 else 100 + i
            with open(os.path.join(path, f"file_{i}.dat"), "wb") as out:
                out.write(content(n, size))


if __name__ == "__main__":
    main()
