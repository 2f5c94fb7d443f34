#!/usr/bin/env bash
# The benchmarks: the whole machine at the 6128's BASIC prompt (speed, host instructions
# per emulated frame, peak memory) and the processor alone.
set -euo pipefail
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
cli="$build/handcpc-cli"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
"$top/scripts/prepare-home.sh" "$home" >/dev/null

echo "== machine: 3000 frames at the BASIC prompt, render mode fast, sound on"
# GNU time reports the runner's own peak; a parent's accounting would include its fork.
/usr/bin/time -f "peak_rss_kb=%M" "$cli" --home "$home" --frames 3000 --bench

echo "== menu: 1000 openings and closings (SELECT, then A) against the same frames without"
# Each cycle is 700 ms of virtual time; the run without the menu covers the same frames.
script=$(for _ in $(seq 1000); do printf 'SELECT A '; done)
/usr/bin/time -f "menu_peak_rss_kb=%M wall_s=%e" "$cli" --home "$home" --buttons "@2000 $script" \
  --frames 36000 --bench
/usr/bin/time -f "plain_peak_rss_kb=%M wall_s=%e" "$cli" --home "$home" --frames 36000 --bench

if command -v valgrind >/dev/null; then
  echo "== machine under callgrind: host instructions per emulated frame"
  count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$cli" --home "$home" \
      --frames "$1" 2>&1 | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
  }
  a=$(count 100); b=$(count 400)
  echo "instructions_per_frame=$(( (b - a) / 300 ))  (callgrind, frames 100..400)"
fi

if [ -x "$top/scripts/bench-z80.sh" ]; then
  echo "== processor alone"
  "$top/scripts/bench-z80.sh" "$build"
fi
