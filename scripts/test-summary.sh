#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# After ctest: names the groups of tests that were skipped, how many and why (the reason each
# test gave), so that a run missing data or tools cannot look complete. Reads the log of the
# last ctest run in BUILD; prints nothing when no test was skipped.
# Usage: scripts/test-summary.sh BUILD
set -euo pipefail
log=${1:?usage: test-summary.sh BUILD}/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
awk '
  # A test that skipped writes "FILE:LINE: Skipped", its reason on the lines after, then
  # "[  SKIPPED ] NAME (N ms)".
  / Skipped$/ { reading = 1; reason = ""; next }
  reading && /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ {
    name = $4
    group = name
    sub(/\.[^.]*$/, "", group)
    if (!(group in count)) { order[++groups] = group; why[group] = reason }
    count[group]++
    total++
    reading = 0
    next
  }
  reading { reason = reason (reason == "" ? "" : " ") $0 }
  END {
    if (!total) exit
    printf "\n%d tests were skipped; what they need:\n", total
    for (i = 1; i <= groups; i++) {
      g = order[i]
      printf "  %s (%d): %s\n", g, count[g], why[g] == "" ? "no reason given" : why[g]
    }
  }
' "$log"
