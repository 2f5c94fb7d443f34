#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs every test program of a build once, each in one process with its cases in a shuffled
# order, so that a case which leans on what an earlier one left behind fails here even though
# CTest runs each case alone. The seed is printed first; give it again to repeat the order:
#   scripts/test-shuffle.sh [BUILD] [SEED]        (BUILD defaults to build, SEED to a random one)
# Left out: the window tests, which start the program under an X server of their own for
# every case (CTest runs them), and the processor exerciser's long groups, each on a bare
# machine of its own. A program whose cases all skip passes; a missing program (a folder not
# built here) is not run.
set -uo pipefail
build=${1:-build}
seed=${2:-$((RANDOM % 9999 + 1))}
if [ ! -d "$build/tests" ]; then
    echo "test-shuffle: $build/tests not found (build the tests first)" >&2
    exit 2
fi
build=$(cd "$build" && pwd)
export HANDCPC_CLI="$build/handcpc-cli"
echo "test-shuffle: seed $seed (repeat with: scripts/test-shuffle.sh $build $seed)"

failed=()
count=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for program in "$build"/tests/test_* "$build"/tests/*/test_*; do
    [ -f "$program" ] && [ -x "$program" ] || continue
    name=$(basename "$program")
    filter=()
    case "$name" in
    test_window) continue ;;
    test_z80) filter=(--gtest_filter=-Exerciser/*) ;;
    esac
    count=$((count + 1))
    if (cd "$build" && timeout 300 "$program" --gtest_shuffle --gtest_random_seed="$seed" \
        "${filter[@]}") >"$log" 2>&1; then
        summary=$(grep -E '^\[  (PASSED|SKIPPED) ' "$log" | sed 's/, listed below://' | tr '\n' ' ')
        echo "  $name: ${summary:-passed}"
    else
        echo "  $name: FAILED"
        grep -E '^\[  FAILED  \]|Failure$' "$log" | sort -u | sed 's/^/    /'
        failed+=("$program")
    fi
done
if [ "$count" -eq 0 ]; then
    echo "test-shuffle: no test program in $build/tests" >&2
    exit 2
fi
if [ ${#failed[@]} -ne 0 ]; then
    echo "test-shuffle: ${#failed[@]} of $count programs failed with seed $seed; one again:"
    for program in "${failed[@]}"; do
        echo "  (cd $build && $program --gtest_shuffle --gtest_random_seed=$seed)"
    done
    exit 1
fi
echo "test-shuffle: all $count programs passed with seed $seed"
