#!/usr/bin/env python3
"""Builds a tree shaped like a home folder for whole-scan timing.

About 60,000 files and 2.3 GB in a few hundred nested folders. Sizes are 2^x bytes with x drawn
from a normal distribution around 12 (spread 3.2), capped at 2 MiB. 30% extra copies in groups
of 2 to 5, near-misses that share a size with another file and differ in one byte within the
first 64 KiB or only in the last byte, and 200 empty files. The same seed gives the same tree.
"""
import argparse
import os
import random


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dest")
    ap.add_argument("--files", type=int, default=60000)
    ap.add_argument("--seed", type=int, default=12)
    args = ap.parse_args()
    rng = random.Random(args.seed)

    # A few hundred folders, nested up to six deep.
    folders = [""]
    while len(folders) < 400:
        parent = rng.choice(folders)
        if parent.count("/") >= 6:
            continue
        folders.append(f"{parent}/d{len(folders)}" if parent else f"d{len(folders)}")
    for f in folders:
        os.makedirs(os.path.join(args.dest, f), exist_ok=True)

    count = 0
    total = 0

    def place(data):
        nonlocal count, total
        folder = rng.choice(folders)
        path = os.path.join(args.dest, folder, f"f{count:06d}.bin")
        with open(path, "wb") as fh:
            fh.write(data)
        count += 1
        total += len(data)

    for _ in range(200):
        place(b"")

    target = args.files
    while count < target:
        x = round(rng.gauss(12, 3.2))
        size = 1 << max(0, min(21, x))
        data = rng.randbytes(size)
        place(data)
        r = rng.random()
        if r < 0.12 and count < target:
            # Extra copies: 12% of originals get 1 to 4 copies, about 30% extra files overall.
            for _ in range(rng.randint(1, 4)):
                if count < target:
                    place(data)
        elif r < 0.16 and count < target:
            # Near-miss: same size, one byte changed early or only the last byte.
            b = bytearray(data)
            if rng.random() < 0.5:
                pos = rng.randrange(min(size, 65536))
            else:
                pos = size - 1
            b[pos] ^= 0xFF
            place(bytes(b))
    print(f"{count} files, {total / 1e9:.2f} GB, {len(folders)} folders in {args.dest}")


if __name__ == "__main__":
    main()
