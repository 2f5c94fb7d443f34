#!/usr/bin/env bash
# The benchmarks: the whole machine at the 6128's BASIC prompt (speed, host instructions
# per emulated frame, peak memory), the same count in busy windows (a MODE 2 print loop,
# three-channel sound, a disk directory loop) and the processor alone.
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
  echo "== machine under callgrind: host instructions per emulated frame (frames 100..400)"
  # (--until that is never reached ends with status 4.)
  count() {
    { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$cli" --home "$home" "$@" || true; } \
      2>&1 | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
  }
  window() {
    local label=$1 a b
    shift
    a=$(count --frames 100 "$@"); b=$(count --frames 400 "$@")
    echo "$label: instructions_per_frame=$(( (b - a) / 300 ))"
  }
  window "idle at the BASIC prompt"
  window "idle, --until a text that never comes" --until "NEVER SHOWN"
  # The busy windows: a program typed in and running, saved as a snapshot that the counted
  # runs start from.
  busy() {
    local label=$1 text=$2 snapshot="$home/busy.sna"
    shift 2
    "$cli" --home "$home" "$@" --type "$text" --frames 900 --save-snapshot "$snapshot" >/dev/null
    window "$label" --snapshot "$snapshot" "$@"
  }
  busy "MODE 2 print loop" '10 MODE 2\n20 PRINT "HELLO WORLD ";:GOTO 20\nRUN\n'
  busy "three-channel sound" \
    '10 SOUND 1,200,100,15:SOUND 2,300,100,15:SOUND 4,400,100,15:GOTO 10\nRUN\n'
  if command -v dskform >/dev/null; then
    dskform -type edsk -format cpcdata "$home/blank.dsk" >/dev/null
    busy "disk directory loop" '10 CAT:GOTO 10\nRUN\n' --disk-a "$home/blank.dsk"
  fi
fi

if [ -x "$top/scripts/bench-z80.sh" ]; then
  echo "== processor alone"
  "$top/scripts/bench-z80.sh" "$build"
fi
