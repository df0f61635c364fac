#!/bin/bash
# Speed of the legacy runtime against the host interpreter on the same work:
# pystone23.py compiled by py23c and run by py23run, pystone3.py run by
# /usr/bin/python3, alternating, RUNS times each; prints the medians of the
# time each program measures itself (CPU time of the work, start-up excluded),
# the median wall time of whole runs, and the ratio legacy/host.
#
# usage: bench/legacy/run.sh [BUILD_DIR] [RUNS] [LOOPS]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
runs=${2:-5}
loops=${3:-100000}
py23c=$build/bin/py23c
py23run=$build/bin/py23run
host=/usr/bin/python3

for tool in "$py23c" "$py23run" "$host"; do
    if [ ! -x "$tool" ]; then
        echo "run.sh: $tool is missing (build the py23c and py23run targets first)" >&2
        exit 2
    fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$py23c" -q -d "$tmp" "$here/pystone23.py"

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One run: "<checksum line>\t<self-measured seconds>\t<wall seconds>".
measure() {
    local start end out
    start=$(date +%s.%N)
    out=$("$@")
    end=$(date +%s.%N)
    printf '%s\t%s\t%s\n' "$(echo "$out" | grep checksum)" \
        "$(echo "$out" | awk '/^elapsed/ { print $2 }')" \
        "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')"
}

: > "$tmp/legacy" && : > "$tmp/host"
for i in $(seq "$runs"); do
    measure "$py23run" "$tmp/pystone23.pyc" "$loops" >> "$tmp/legacy"
    measure "$host" "$here/pystone3.py" "$loops" >> "$tmp/host"
done

legacy_sum=$(cut -f1 "$tmp/legacy" | sort -u)
host_sum=$(cut -f1 "$tmp/host" | sort -u)
if [ "$legacy_sum" != "$host_sum" ]; then
    echo "run.sh: the two programs disagree:" >&2
    echo "  legacy: $legacy_sum" >&2
    echo "  host:   $host_sum" >&2
    exit 1
fi

legacy_cpu=$(cut -f2 "$tmp/legacy" | median)
host_cpu=$(cut -f2 "$tmp/host" | median)
legacy_wall=$(cut -f3 "$tmp/legacy" | median)
host_wall=$(cut -f3 "$tmp/host" | median)
echo "$legacy_sum; $runs runs each, medians:"
printf '  legacy (py23run):  work %8.3f s   whole run %8.3f s\n' "$legacy_cpu" "$legacy_wall"
printf '  host (python3):    work %8.3f s   whole run %8.3f s\n' "$host_cpu" "$host_wall"
awk -v lc="$legacy_cpu" -v hc="$host_cpu" -v lw="$legacy_wall" -v hw="$host_wall" \
    'BEGIN { printf "  ratio legacy/host: work %8.2f     whole run %8.2f\n", (hc > 0 ? lc / hc : 0), lw / hw }'
