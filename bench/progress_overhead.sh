#!/usr/bin/env bash
# Time spent on progress hand-overs: the same scan of the generated tree with its status line
# on a terminal (through script(1)) and with stderr redirected to a file, warm cache.
# Usage: bench/progress_overhead.sh [TREE] [ROUNDS]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
tree="${1:-/tmp/twinsift-bench-tree}"
rounds="${2:-5}"
# TWINSIFT_CLI points at an already built binary; otherwise the Release build is made.
if [ -n "${TWINSIFT_CLI:-}" ]; then cli="$TWINSIFT_CLI"; else "$here/scripts/build" build >/dev/null; cli="$here/build/twinsift-cli"; fi

[ -d "$tree" ] || python3 "$here/bench/make_tree.py" "$tree"
find "$tree" -type f -exec cat {} + >/dev/null
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
timeit() {
  local i
  for ((i = 0; i < rounds; i++)); do
    t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc -l
  done | median
}
quiet=$(timeit sh -c "'$cli' '$tree' >/dev/null 2>/tmp/twinsift-progress.err")
shown=$(timeit script -qec "'$cli' '$tree' >/dev/null" /dev/null)
# How many hand-overs a terminal run makes (status-line redraws).
draws=$(script -qec "'$cli' '$tree' >/dev/null" /dev/null | tr -cd '\r' | wc -c)
printf "stderr redirected: %.3f s\n" "$quiet"
printf "status line shown: %.3f s  (%d redraws)  ratio %.3f\n" "$shown" "$draws" "$(echo "$shown / $quiet" | bc -l)"
