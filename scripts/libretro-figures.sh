#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The libretro core's figures: its size, and its frames per second inside the tests' front
# end (tests/libretro/bench_main.cpp) against handcpc-cli --bench, both running the same disk
# (a BASIC program started by the automatic start, then looping) for the same frames, five
# times in turn (ROUNDS), and the median round.
set -euo pipefail
build=${1:-build}
frames=${FRAMES:-20000}
top=$(cd "$(dirname "$0")/.." && pwd)
roms=${HANDCPC_ROMS:-$top/roms}
export HANDCPC_ROMS=$roms
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$top/scripts/prepare-home.sh" "$work/home" >/dev/null

core="$build/handcpc_libretro.so"
echo "core_bytes=$(stat -c %s "$core")"
strip -o "$work/stripped.so" "$core"
echo "core_stripped_bytes=$(stat -c %s "$work/stripped.so")"

disk="$work/hello.dsk"
printf '10 MODE 1:PRINT "HELLO FROM DISK"\r\n20 GOTO 20\r\n' >"$work/hello.bas"
dskform -type edsk -format cpcdata "$disk" >/dev/null 2>&1
cpmcp -f cpcdata -T edsk "$disk" "$work/hello.bas" 0:HELLO.BAS

rounds=${ROUNDS:-5}
for round in $(seq "$rounds"); do
  core_fps=$("$build/tests/libretro/libretro_bench" "$disk" "$frames" |
    sed -n 's/.*fps=\([0-9.]*\).*/\1/p')
  cli_wall=$("$build/handcpc-cli" --home "$work/home" --disk-a "$disk" --autorun \
    --frames "$frames" --bench | sed -n 's/.*wall_s=\([0-9.]*\).*/\1/p')
  awk -v r="$round" -v c="$core_fps" -v w="$cli_wall" -v n="$frames" 'BEGIN {
    printf "round %d: libretro_fps=%.1f cli_fps=%.1f ratio=%.3f\n", r, c, n / w, c / (n / w) }'
done | tee "$work/rounds"
# The middle round by its ratio: one round disturbed by the rest of the machine moves it least.
sort -t= -k4 -n "$work/rounds" | awk -v m=$(((rounds + 1) / 2)) 'NR == m {
  sub(/^round [0-9]+: /, ""); print "median: " $0 }'
