#!/usr/bin/env bash
# Times whole scans of the generated tree, warm cache, side by side with jdupes -r.
# Usage: bench/compare_jdupes.sh [TREE] [ROUNDS]   (builds the tree and the program if needed)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
tree="${1:-/tmp/twinsift-bench-tree}"
rounds="${2:-5}"
command -v jdupes >/dev/null || { apt-get install -y -qq jdupes >/dev/null; }
# TWINSIFT_CLI points at an already built binary; otherwise the Release build is made.
if [ -n "${TWINSIFT_CLI:-}" ]; then cli="$TWINSIFT_CLI"; else "$here/scripts/build" build >/dev/null; cli="$here/build/twinsift-cli"; fi

[ -d "$tree" ] || python3 "$here/bench/make_tree.py" "$tree"
out="$(mktemp -d)"
# Warm the page cache and check that both tools agree on the groups (jdupes leaves empty files out).
find "$tree" -type f -exec cat {} + >/dev/null
jdupes -r -q "$tree" > "$out/jdupes.txt"
"$cli" "$tree" > "$out/cli.txt" 2>/dev/null
python3 - "$out/jdupes.txt" "$out/cli.txt" <<'PY'
import sys
def groups(p):
    gs, cur = set(), []
    for line in open(p, 'rb').read().split(b'\n'):
        if line: cur.append(line)
        elif cur: gs.add(frozenset(cur)); cur = []
    return gs
j, c = groups(sys.argv[1]), groups(sys.argv[2])
c_nonempty = {g for g in c if not all(__import__('os').path.getsize(p) == 0 for p in g)}
print(f"groups: jdupes {len(j)}, twinsift {len(c)} ({len(c_nonempty)} without the empty files); "
      f"{'same groups' if j == c_nonempty else 'GROUPS DIFFER'}")
PY

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
timeit() {
  local i t
  for ((i = 0; i < rounds; i++)); do
    t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc -l
  done | median
}
j=$(timeit jdupes -r -q "$tree")
th=$(timeit "$cli" --trust-hash "$tree")
tb=$(timeit "$cli" "$tree")
printf "jdupes -r:                 %.3f s\n" "$j"
printf "twinsift-cli --trust-hash: %.3f s  ratio %.2f (target <= 0.75)\n" "$th" "$(echo "$th / $j" | bc -l)"
printf "twinsift-cli (byte check): %.3f s  ratio %.2f (target <= 1.00)\n" "$tb" "$(echo "$tb / $j" | bc -l)"
rm -rf "$out"
