#!/bin/bash
# Speed of the legacy runtime against the host interpreter, and against the
# real Python 2.3 when its path is given, on the same work. Three programs of
# three kinds:
#   pystone  pystone23.py / pystone3.py  calls and attributes of classic
#            instances, integer work, list and dict work, % formatting
#   solver   solver23.py / solver3.py    recursion and small-list work
#   regex    regex23.py / regex3.py      2.3's re: compiling and searching
# Each 2.3 program is compiled once by py23c and run by py23run (and by the
# real 2.3, from the same compiled file); its Python 3 translation runs on
# /usr/bin/python3 (the CPython the engine embeds). Runs alternate, RUNS times
# each. The figure of a run is the CPU time of its work: the process's CPU
# time less that of the same program run with no work (start-up, imports);
# the script prints the medians of those and their ratios.
#
# The regex program needs 2.3's re.py and sre*.py: they are compiled from the
# Lib folder beside the given 2.3 (PYTHON23's folder/Lib); without a 2.3 the
# regex program is left out.
#
# usage: bench/legacy/run.sh [--python23 PATH] [BUILD_DIR] [RUNS] [WHICH...]
#   WHICH: pystone solver regex (all of them when none is named)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
py23=
if [ "${1:-}" = --python23 ]; then
    py23=$2
    shift 2
fi
build=${1:-$here/../../build}
runs=${2:-5}
shift $(($# > 2 ? 2 : $#))
which=${*:-pystone solver regex}
py23c=$build/bin/py23c
py23run=$build/bin/py23run
host=/usr/bin/python3

for tool in "$py23c" "$py23run" "$host" ${py23:+"$py23"}; do
    if [ ! -x "$tool" ]; then
        echo "run.sh: $tool is missing (build the py23c and py23run targets first)" >&2
        exit 2
    fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The arguments each program gets (about a fifth of a second of work for the
# real 2.3), and those that make it do none.
declare -A args=([pystone]=100000 [solver]="9 2" [regex]=40)
declare -A idle=([pystone]=0 [solver]="9 0" [regex]=0)

lib23=
if [ -n "$py23" ]; then
    lib23=$(cd "$(dirname "$py23")" && pwd)/Lib
    if [ ! -f "$lib23/sre_compile.py" ]; then
        echo "run.sh: $lib23 has no sre_compile.py: the regex program is left out" >&2
        lib23=
    fi
fi
if [ -z "$lib23" ] && [[ " $which " == *" regex "* ]]; then
    [ -n "$py23" ] || echo "run.sh: no --python23: the regex program (2.3's re) is left out" >&2
    which=$(echo " $which " | sed 's/ regex / /g')
fi
if [ -n "$lib23" ]; then
    for m in re sre sre_compile sre_parse sre_constants string copy_reg types; do
        "$py23c" -q -d "$tmp" "$lib23/$m.py"
    done
fi

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One run: "<checksum line>\t<CPU seconds of the process>".
measure() {
    "$host" -I -c '
import resource, subprocess, sys
out = subprocess.run(sys.argv[1:], stdout=subprocess.PIPE, check=True, text=True).stdout
use = resource.getrusage(resource.RUSAGE_CHILDREN)
sums = [line for line in out.splitlines() if "checksum" in line]
print("%s\t%.4f" % (sums[0] if sums else "", use.ru_utime + use.ru_stime))' "$@"
}

# The medians of "work" runs less the median of "idle" runs.
work() { awk -v idle="$(cut -f2 "$2" | median)" '{ print $1 - idle }' < <(cut -f2 "$1") | median; }

status=0
for name in $which; do
    prog=${name}23
    "$py23c" -q -d "$tmp" "$here/$prog.py"
    for f in legacy host py23; do : > "$tmp/$f"; : > "$tmp/$f.idle"; done
    for i in $(seq "$runs"); do
        for kind in args idle; do
            [ $kind = args ] && suffix= || suffix=.idle
            declare -n given=$kind
            # shellcheck disable=SC2086
            measure "$py23run" "$tmp/$prog.pyc" ${given[$name]} >> "$tmp/legacy$suffix"
            # shellcheck disable=SC2086
            measure "$host" "$here/${name}3.py" ${given[$name]} >> "$tmp/host$suffix"
            if [ -n "$py23" ]; then
                # shellcheck disable=SC2086
                (cd "$tmp" && measure "$py23" "$prog.pyc" ${given[$name]}) >> "$tmp/py23$suffix"
            fi
            unset -n given
        done
    done
    sums=$(cut -f1 "$tmp/legacy" "$tmp/host" "$tmp/py23" | sort -u)
    if [ "$(echo "$sums" | wc -l)" != 1 ]; then
        echo "run.sh: $name: the programs disagree:" >&2
        echo "$sums" | sed 's/^/  /' >&2
        status=1
        continue
    fi
    legacy=$(work "$tmp/legacy" "$tmp/legacy.idle")
    hosts=$(work "$tmp/host" "$tmp/host.idle")
    echo "$sums; $runs runs each, medians of the work (s):"
    printf '  legacy (py23run):  %8.3f\n' "$legacy"
    printf '  host (python3):    %8.3f   legacy/host %5.2f\n' "$hosts" \
        "$(awk -v a="$legacy" -v b="$hosts" 'BEGIN { print (b > 0 ? a / b : 0) }')"
    if [ -n "$py23" ]; then
        real=$(work "$tmp/py23" "$tmp/py23.idle")
        printf '  Python 2.3:        %8.3f   legacy/2.3  %5.2f\n' "$real" \
            "$(awk -v a="$legacy" -v b="$real" 'BEGIN { print (b > 0 ? a / b : 0) }')"
    fi
done
exit $status
