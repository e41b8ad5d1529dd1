#!/usr/bin/env python3
"""Times whole scans against the read floor (build/bench/twinsift-floor: one plain read() pass
over every file whose size another file shares).

Per tree, in interleaved rounds: the floor, `twinsift-cli --trust-hash ROOT` and `twinsift-cli
ROOT` (byte confirmation), and the same two of a reference build when --ref is given. Wall time
and peak RSS of each command come from wait4(). Before timing, every build and mode must print the
same groups. Warm runs read every file once first; --cold drops the page cache before every
command and also times the floor reading 32 files ahead.
"""
import argparse
import atexit
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
TMP = tempfile.mkdtemp(prefix="twinsift-bench-")  # the groups printed and the last stderr
atexit.register(shutil.rmtree, TMP, True)
# How each tree is made; its folder is added at the end.
TREES = {
    "home": ["make_tree.py"],
    "big": ["make_trees.py", "big"],
    "small": ["make_trees.py", "small"],
    "small1m": ["make_trees.py", "small", "--files", "1000000"],
    "sparse": ["make_trees.py", "sparse"],
}


def ensure_tree(base, name):
    """The tree's root, built first if missing (under a temporary name, so a broken build is redone)."""
    root = os.path.join(base, name)
    if not os.path.isdir(root):
        t0 = time.monotonic()
        tmp = root + ".tmp"
        subprocess.run(["rm", "-rf", tmp], check=True)
        script, *rest = TREES[name]
        subprocess.run([sys.executable, os.path.join(HERE, script), *rest, tmp], check=True)
        os.rename(tmp, root)
        print(f"built {name} in {time.monotonic() - t0:.0f} s")
    return root


# A child started straight from this process inherits its peak RSS at exec (vfork shares the
# memory), so commands start through a small shell that forks them and exits; being the
# subreaper, this process then waits for the command itself and reads its own ru_maxrss.
ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER


def run(argv, out="/dev/null"):
    """Runs argv; returns (wall seconds, peak RSS in bytes). Stops the bench on a failure."""
    err = os.path.join(TMP, "stderr")
    rd, wr = os.pipe()
    actions = [(os.POSIX_SPAWN_OPEN, 1, out, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
               (os.POSIX_SPAWN_OPEN, 2, err, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
               (os.POSIX_SPAWN_CLOSE, rd), (os.POSIX_SPAWN_DUP2, wr, 3)]
    t0 = time.perf_counter()
    sh = os.posix_spawn("/bin/sh", ["sh", "-c", '"$@" 3>&- & echo $! >&3', "sh", *argv], os.environ,
                        file_actions=actions)
    os.close(wr)
    with os.fdopen(rd) as fh:
        pid = int(fh.read())
    os.waitpid(sh, 0)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - t0
    if code := os.waitstatus_to_exitcode(status):
        with open(err, errors="replace") as fh:
            sys.exit(f"{' '.join(argv)} failed with status {code}:\n{fh.read()[-2000:]}")
    return wall, usage.ru_maxrss * 1024


def groups(cli, mode, root):
    """The set of groups (sets of paths) that cli prints for root."""
    null = "--null" in subprocess.run([cli, "--help"], capture_output=True, text=True).stdout
    out = os.path.join(TMP, "groups")
    run([cli, *mode, *(["--null"] if null else []), root], out=out)
    with open(out, "rb") as fh:
        data = fh.read()
    sep, end = (b"\0", b"\0\0") if null else (b"\n", b"\n\n")
    return {frozenset(g.split(sep)) for g in data.split(end) if g.strip(sep)}


def drop_caches():
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as fh:
        fh.write("3")


def warm(root):
    subprocess.run(["find", root, "-type", "f", "-exec", "cat", "{}", "+"], stdout=subprocess.DEVNULL, check=True)


def spread(values, fmt):
    lo, hi = min(values), max(values)
    return format(lo, fmt) if format(lo, fmt) == format(hi, fmt) else f"{lo:{fmt}}–{hi:{fmt}}"


def bench_tree(name, root, args, floor, builds):
    commands = [("floor", [floor, root])]
    if args.cold:
        commands.append(("floor --read-ahead 32", [floor, "--read-ahead", "32", root]))
    modes = [("--trust-hash", ["--trust-hash"]), ("confirm", [])]
    for label, cli in builds:
        commands += [(f"{label} {m}", [cli, *flags, root]) for m, flags in modes]

    t0 = time.monotonic()
    found = {f"{label} {m}": groups(cli, flags, root) for label, cli in builds for m, flags in modes}
    first = next(iter(found))
    for k, g in found.items():
        if g != found[first]:
            extra, missing = g - found[first], found[first] - g
            sys.exit(f"{name}: {k} differs from {first}: {len(extra)} groups more, {len(missing)} fewer, "
                     f"e.g. {sorted(map(sorted, extra or missing))[0]}")
    print(f"{name}: same groups ({len(found[first])} groups)")

    files = sum(len(f) for _, _, f in os.walk(root))
    baseline = {}
    if name.startswith("small"):
        empty = os.path.join(args.dir, "empty")
        os.makedirs(empty, exist_ok=True)
        baseline = {label: run([*argv[:-1], empty])[1] for label, argv in commands}

    if not args.cold:
        warm(root)
    walls = {label: [] for label, _ in commands}
    rss = {label: 0 for label, _ in commands}
    for _ in range(args.rounds):
        for label, argv in commands:
            if args.cold:
                drop_caches()
            wall, peak = run(argv)
            walls[label].append(wall)
            rss[label] = max(rss[label], peak)

    cache = "cold" if args.cold else "warm"
    print(f"\n### {name}: {files:,} files, {args.rounds} round{'s' if args.rounds > 1 else ''}, {cache}\n")
    head = "| command | wall s | × floor | peak RSS MiB |" + (" bytes per file |" if baseline else "")
    print(head + "\n|" + "---|" * head.count(" |"))
    for label, _ in commands:
        ratios = [w / f for w, f in zip(walls[label], walls["floor"])]
        row = f"| {label} | {spread(walls[label], '.2f')} | {spread(ratios, '.2f')} | {rss[label] / 2**20:.0f} |"
        if baseline:
            row += f" {(rss[label] - baseline[label]) / files:.0f} |"
        print(row)
    print(f"\n({name} checked and timed in {time.monotonic() - t0:.0f} s)\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--trees", default="home,big,small", help=f"comma-separated, of {','.join(TREES)}")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--cold", action="store_true", help="drop the page cache before every command (root)")
    ap.add_argument("--cli", help="twinsift-cli to time (default: build the Release build, build/twinsift-cli)")
    ap.add_argument("--ref", help="a reference twinsift-cli, timed alongside")
    ap.add_argument("--dir", default="/var/tmp/twinsift-bench", help="where the trees are kept")
    args = ap.parse_args()
    trees = args.trees.split(",")
    if unknown := set(trees) - set(TREES):
        ap.error(f"unknown trees: {', '.join(sorted(unknown))}")

    floor = os.path.join(TOP, "build", "bench", "twinsift-floor")
    if not args.cli or not os.path.exists(floor):
        subprocess.run([os.path.join(TOP, "scripts", "build"), "build"], check=True, stdout=subprocess.DEVNULL)
    builds = [("cli", os.path.abspath(args.cli or os.path.join(TOP, "build", "twinsift-cli")))]
    if args.ref:
        builds.append(("ref", os.path.abspath(args.ref)))

    os.makedirs(args.dir, exist_ok=True)
    for name in trees:
        bench_tree(name, ensure_tree(args.dir, name), args, floor, builds)


if __name__ == "__main__":
    main()
