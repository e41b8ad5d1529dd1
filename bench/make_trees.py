#!/usr/bin/env python3
"""Builds the trees for whole-scan timing that bench/make_tree.py (the home folder) does not.

  big DEST            24 files of 116-263 MiB, about 4.5 GB, in pairs: identical, differing only
                      in the last byte, sharing the first 64 KiB and differing after
  small DEST [--files N]
                      N files (default 500,000) of 1 B-2 KiB in one folder, 30% of them copies
  sparse DEST         two 10 GB sparse files with the same layout: a few MiB of identical data at
                      a few places, holes elsewhere

The same seed gives the same tree.
"""
import argparse
import os
import random

MiB = 1 << 20
HEAD = 64 << 10


class Pool:
    """Random bytes from one 80 MiB pool: file contents are slices at offsets drawn per file, so
    writing gigabytes costs no more than the disk."""

    def __init__(self, rng):
        self.rng = rng
        self.data = memoryview(rng.randbytes(80 * MiB))

    def chunks(self, key, size, chunk=16 * MiB):
        """Yields `size` bytes that depend only on `key` (and the pool)."""
        r = random.Random(key)
        left = size
        while left:
            n = min(chunk, left)
            off = r.randrange(len(self.data) - n + 1)
            yield self.data[off : off + n]
            left -= n


def write(path, chunks):
    with open(path, "wb", buffering=0) as fh:
        for c in chunks:
            fh.write(c)


def big(dest, seed):
    rng = random.Random(seed)
    pool = Pool(rng)
    os.makedirs(dest)
    total = 0
    for i in range(12):
        # Sizes spread over 116-263 MiB, each pair its own size, not a multiple of a page.
        size = (116 + i * 147 // 11) * MiB + rng.randrange(1, 4096)
        kind = ("same", "last", "head")[i % 3]
        a, b = (os.path.join(dest, f"p{i:02d}-{kind}-{x}.bin") for x in "ab")
        key = f"{seed}-{i}"
        write(a, pool.chunks(key, size))
        if kind == "head":
            # The same first 64 KiB, different bytes after them.
            head = next(pool.chunks(key, size))[:HEAD]
            write(b, [head, *pool.chunks(key + "b", size - HEAD)])
        else:
            write(b, pool.chunks(key, size))
        if kind == "last":
            with open(b, "r+b") as fh:
                fh.seek(size - 1)
                last = fh.read(1)[0]
                fh.seek(size - 1)
                fh.write(bytes([last ^ 0xFF]))
        total += 2 * size
    print(f"24 files, {total / 2**30:.2f} GiB in {dest}")


def small(dest, seed, files):
    rng = random.Random(seed)
    os.makedirs(dest)
    made = []
    total = 0
    for i in range(files):
        if made and rng.random() < 0.3:
            data = rng.choice(made)
        else:
            data = rng.randbytes(rng.randint(1, 2048))
            if len(made) < 100000:
                made.append(data)
        with open(os.path.join(dest, f"f{i:07d}.bin"), "wb") as fh:
            fh.write(data)
        total += len(data)
    print(f"{files} files, {total / 1e6:.1f} MB in {dest}")


def sparse(dest, seed):
    rng = random.Random(seed)
    os.makedirs(dest)
    size = 10 * 10**9
    # Data at the start, the end and a few places between; holes elsewhere.
    blocks = [(0, 2 * MiB), (size - MiB, MiB)]
    blocks += [(rng.randrange(1, size // MiB - 4) * MiB, MiB) for _ in range(4)]
    blocks = [(off, rng.randbytes(n)) for off, n in sorted(blocks)]
    for name in ("a.img", "b.img"):
        with open(os.path.join(dest, name), "wb") as fh:
            fh.truncate(size)
            for off, data in blocks:
                fh.seek(off)
                fh.write(data)
    print(f"2 sparse files of {size / 1e9:.0f} GB, {sum(len(d) for _, d in blocks) / MiB:.0f} MiB of data each, in {dest}")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("kind", choices=["big", "small", "sparse"])
    ap.add_argument("dest")
    ap.add_argument("--files", type=int, default=500000, help="files of the small tree")
    ap.add_argument("--seed", type=int, default=16)
    args = ap.parse_args()
    if args.kind == "big":
        big(args.dest, args.seed)
    elif args.kind == "small":
        small(args.dest, args.seed, args.files)
    else:
        sparse(args.dest, args.seed)


if __name__ == "__main__":
    main()
