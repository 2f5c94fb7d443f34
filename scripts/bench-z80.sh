#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Z80 core's benchmark: zexdoc's instruction stream on a bare machine, once with chips
# that cost next to nothing (the processor alone) and once caught up through real calls every
# scan line; then the whole of zexdoc, here, on libz80ex and paired with simh's altairz80.
# Usage: scripts/bench-z80.sh [BUILD_DIR] [MILLION_INSTRUCTIONS]
# Under valgrind it also counts host instructions per emulated instruction (BENCH_CALLGRIND=0
# leaves that out).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
cd "$(dirname "$0")/.."
million=${2:-400}
zexdoc=tests/data/z80/zexdoc.com
if [ ! -f "$zexdoc" ]; then
    echo "bench-z80: no $zexdoc, skipped"
    exit 0
fi
for tool in handcpc-z80bench handcpc-z80bench-calls; do
    if [ ! -x "$build/tools/$tool" ]; then
        echo "bench-z80: $build/tools/$tool not built" >&2
        exit 1
    fi
    echo "$tool: $("$build/tools/$tool" "$zexdoc" "$million")"
done
# The count is the difference between runs of 3 and 1 million instructions, so start-up and
# loading do not enter it.
if [ "${BENCH_CALLGRIND:-1}" = 1 ] && command -v valgrind >/dev/null; then
    refs() {
        local log
        log=$(mktemp)
        valgrind --tool=callgrind --callgrind-out-file=/dev/null "$build/tools/$1" "$zexdoc" "$2" \
            >/dev/null 2>"$log"
        sed -n 's/.*I *refs: *//p' "$log" | tr -d ,
        rm -f "$log"
    }
    for tool in handcpc-z80bench handcpc-z80bench-calls; do
        small=$(refs "$tool" 1)
        large=$(refs "$tool" 3)
        echo "$tool: host instructions per emulated instruction (callgrind):" \
            "$(awk "BEGIN { printf \"%.1f\", ($large - $small) / 2e6 }")"
    done
fi
# The whole of zexdoc on the project's test machine, and on Debian's libz80ex where its harness
# was built (BENCH_ZEXDOC=0 leaves both out: libz80ex takes minutes).
if [ "${BENCH_ZEXDOC:-1}" = 1 ]; then
    wall() {
        local start end
        start=$(date +%s.%N)
        "$@" >/dev/null
        end=$(date +%s.%N)
        awk "BEGIN { printf \"%.2f\", $end - $start }"
    }
    echo "zexdoc wall_s: handcpc $(wall "$build/tools/handcpc-z80test" cpm "$zexdoc")"
    if [ -x "$build/tools/handcpc-z80ex-cpm" ]; then
        echo "zexdoc wall_s: libz80ex $(wall "$build/tools/handcpc-z80ex-cpm" "$zexdoc")"
    fi
    # simh's altairz80 without its memory management, where the package simh is installed:
    # runs in turn (ours, then altairz80, three times), each pair's ratio, and the median
    # ratio, so that a drift of the machine's speed touches both sides of a pair alike.
    if command -v altairz80 >/dev/null; then
        ratios=()
        for round in 1 2 3; do
            ours=$(wall "$build/tools/handcpc-z80test" cpm "$zexdoc")
            theirs=$(wall tools/altairz80-cpm.sh "$zexdoc")
            ratio=$(awk "BEGIN { printf \"%.2f\", $theirs / $ours }")
            echo "zexdoc pair $round wall_s: handcpc $ours altairz80 $theirs (altairz80/handcpc $ratio)"
            ratios+=("$ratio")
        done
        echo "zexdoc altairz80/handcpc median: $(printf '%s\n' "${ratios[@]}" | sort -n | sed -n 2p)"
    else
        echo "zexdoc: altairz80 not installed (Debian's simh), its pair skipped"
    fi
fi
