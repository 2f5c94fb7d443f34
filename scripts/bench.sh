#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The benchmarks: the whole machine at the 6128's BASIC prompt (speed, host instructions
# per emulated frame, peak memory), the program in its window (processor time per emulated
# second, frame pacing), the same count in busy windows (a MODE 2 print loop,
# three-channel sound, a disk directory loop), the automatic start's trial runs on a disk of 64
# files and the processor alone.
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

echo "== tape: a three-minute tape at the firmware's speed loaded with Fast tape (464)"
# The tape is written by the tape tests (build/bench-tape.cdt); the run ends at its last block.
tape="$build/bench-tape.cdt"
if [ -f "$tape" ]; then
  /usr/bin/time -f "tape_fast_load_wall_s=%e" "$cli" --home "$home" --model 0 --tape "$tape" \
    --tape-fast --until "BENCH block 9" --frames 20000 --bench
else
  echo "tape: $tape not written (run the tests first), skipped"
fi

echo "== window: the program at the BASIC prompt for 10 s of real time, at real-time speed"
# Processor time per emulated second (at most 0.1 s, or the benchmark fails) and the presented
# frames against the 20 ms grid, in the whole view of a desktop and in the handheld's.
if [ -x "$build/handcpc" ]; then
  "$top/scripts/bench-window.sh" "$build/handcpc" 0.1
  "$top/scripts/bench-window.sh" "$build/handcpc" 0.1 --view 320x240
else
  echo "window: $build/handcpc not built, skipped"
fi

echo "== menu: 1000 openings and closings (SELECT, then A) against the same frames without"
# Each cycle is 700 ms of virtual time; the run without the menu covers the same frames.
script=$(for _ in $(seq 1000); do printf 'SELECT A '; done)
/usr/bin/time -f "menu_peak_rss_kb=%M wall_s=%e" "$cli" --home "$home" --buttons "@2000 $script" \
  --frames 36000 --bench
/usr/bin/time -f "plain_peak_rss_kb=%M wall_s=%e" "$cli" --home "$home" --frames 36000 --bench

echo "== file requester: opening it on 2048 and on 100 files, moving by 10 twice and by 1 twice"
# Each cycle opens snap/ from "Load Snapshot" (B), moves (RIGHT RIGHT DOWN DOWN) and leaves (A),
# with presses of 1 ms so that the page is drawn about as often as it acts. The time per
# cycle is the runner's wall time over the cycles, main menu included: an upper bound.
cycles=200
cycle_script=$(for _ in $(seq $cycles); do printf 'B~1 RIGHT~1*2 DOWN~1*2 A~1 '; done)
for files in 2048 100; do
  req_home="$home/requester_$files"
  "$top/scripts/prepare-home.sh" "$req_home" >/dev/null
  for i in $(seq "$files"); do : >"$req_home/snap/game_$i.sna"; done
  wall=$("$cli" --home "$req_home" --menu --buttons "@1500 $cycle_script" \
    --stop-ms $((1500 + cycles * 6 * 251 + 200)) --bench | sed -n 's/.*wall_s=\([0-9.]*\).*/\1/p')
  awk -v w="$wall" -v n="$cycles" -v f="$files" \
    'BEGIN { printf "requester_%d_files_ms_per_opening=%.2f\n", f, 1000 * w / n }'
done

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
  if [ -f "$build/bench-tape.cdt" ]; then
    # Frames 100-400 lie in the tape's first records: the deck plays and the firmware reads.
    window "464 loading from tape" --model 0 --tape "$build/bench-tape.cdt"
    window "464 idle, no tape" --model 0
  fi
  window "idle, --until a text that never comes" --until "NEVER SHOWN"
  # The busy windows: a program typed in and running, saved as a snapshot that the counted
  # runs start from. The frames before the snapshot must cover the typing (about 12 frames a
  # character) and the start of the program.
  busy() {
    local label=$1 frames=$2 text=$3 snapshot="$home/busy.sna"
    shift 3
    "$cli" --home "$home" "$@" --type "$text" --frames "$frames" --save-snapshot "$snapshot" >/dev/null
    window "$label" --snapshot "$snapshot" "$@"
  }
  busy "MODE 2 print loop" 900 '10 MODE 2\n20 PRINT "HELLO WORLD ";:GOTO 20\nRUN\n'
  busy "three-channel sound" 1500 \
    '10 SOUND 1,200,100,15:SOUND 2,300,100,15:SOUND 4,400,100,15:GOTO 10\nRUN\n'
  busy "three-channel sound, sound filter exact" 1500 \
    '10 SOUND 1,200,100,15:SOUND 2,300,100,15:SOUND 4,400,100,15:GOTO 10\nRUN\n' \
    --sound-filter exact
  if command -v dskform >/dev/null; then
    dskform -type edsk -format cpcdata "$home/blank.dsk" >/dev/null
    busy "disk directory loop" 900 '10 CAT:GOTO 10\nRUN\n' --disk-a "$home/blank.dsk"
  fi

  # A 6128 Plus on a cartridge of its own that shows 16 sprites (tools/bench/plus_sprites.asm,
  # assembled by pasmo and wrapped into a .cpr here), against the locked Plus at the prompt.
  if command -v pasmo >/dev/null; then
    le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) \
      $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
    pasmo --bin "$top/tools/bench/plus_sprites.asm" "$home/sprites.bin" >/dev/null
    size=$(stat -c %s "$home/sprites.bin")
    pad=$((size & 1))
    {
      printf 'RIFF'; printf "$(le32 $((4 + 8 + size + pad)))"; printf 'AMS!cb00'
      printf "$(le32 "$size")"; cat "$home/sprites.bin"
      if [ "$pad" = 1 ]; then printf '\0'; fi
    } >"$home/sprites.cpr"
    window "6128 Plus, ASIC locked, idle at the BASIC prompt" --model 4
    window "6128 Plus, 16 sprites on screen" --cartridge "$home/sprites.cpr"
  fi

  echo "== rewind and run-ahead under callgrind: the same windows, idle and the MODE 2 print loop"
  "$cli" --home "$home" --type '10 MODE 2\n20 PRINT "HELLO WORLD ";:GOTO 20\nRUN\n' \
    --frames 900 --save-snapshot "$home/print.sna" >/dev/null
  for extra in "--rewind-len 0 --run-ahead 0" "--rewind-len 60" "--run-ahead 1" "--run-ahead 2" \
    "--rewind-len 60 --run-ahead 1"; do
    # shellcheck disable=SC2086 # the options are words
    window "idle, $extra" $extra
    # shellcheck disable=SC2086
    window "MODE 2 print loop, $extra" --snapshot "$home/print.sna" $extra
  done
fi

echo "== rewind history: memory for 60 s (3000 frames) of history, idle and the MODE 2 print loop"
"$cli" --home "$home" --frames 3000 --rewind-len 60 --bench | grep history_
"$cli" --home "$home" --type '10 MODE 2\n20 PRINT "HELLO WORLD ";:GOTO 20\nRUN\n' --frames 3000 \
  --rewind-len 60 --bench | grep history_
# A screen rewritten at every frame: a PUSH loop in machine code (typed in three lines, each
# within the typing's length) fills the screen with a pattern that moves on at every pass.
# The seconds the default history holds of it, once the frames typed are long gone.
fill=(--type '10 DATA 243,237,115,64,144,49,0,0,42,66,144,17,55,19,14,8,6,0,229,25,229\n'
  --type-at 1500 --type '20 DATA 25,229,25,229,25,16,246,13,32,241,35,34,66,144,237,123,64,144,251,24,214\n'
  --type-at 3000 --type '30 FOR i=0 TO 41:READ a:POKE &9000+i,a:NEXT:CALL &9000\nRUN\n')
held=$("$cli" --home "$home" "${fill[@]}" --frames 12000 --rewind-len 60 --bench |
  sed -n 's/.*history_frames=\([0-9]*\).*/\1/p')
echo "screen rewritten at every frame: history_seconds=$((held / 50)) of 60"
if command -v valgrind >/dev/null; then
  "$cli" --home "$home" "${fill[@]}" --frames 5000 --save-snapshot "$home/fill.sna" >/dev/null
  for extra in "--rewind-len 0" "--rewind-len 60"; do
    # shellcheck disable=SC2086
    window "screen rewritten at every frame, $extra" --snapshot "$home/fill.sna" $extra
  done
fi

if command -v dskform >/dev/null && command -v cpmcp >/dev/null; then
  echo "== automatic start: the trial runs' choice on a disk of 64 files, none of which runs"
  # 64 BASIC programs that print a line and end at Ready: every trial fails and the first is
  # followed by each other, the most the bounds allow. The host time is the choice's alone.
  disk64="$home/files64.dsk"
  dskform -type edsk -format cpcdata "$disk64" >/dev/null
  for i in $(seq 64); do
    printf '10 PRINT %d\r\n\032' "$i" >"$home/program.bas"
    cpmcp -f cpcdata -T edsk "$disk64" "$home/program.bas" "0:P$i.BAS"
  done
  "$cli" --home "$home" --disk-a "$disk64" --autorun --frames 1 --bench 2>/dev/null |
    grep start_trial_
fi

if [ -x "$build/tests/test_rewind" ]; then
  echo "== input lag: frames from a press to the border it sets, run-ahead 0, 1 and 2"
  "$build/tests/test_rewind" --gtest_filter=RunAhead.CutsTheLagByItsFrames | grep '^run-ahead' ||
    echo "(the lag test found no ROMs)"
fi

if [ -x "$build/tools/tone_spectrum" ]; then
  echo "== sound: SOUND 1,p,500,15, the strongest tone that is not a harmonic of the note (1 s"
  echo "   from 1 s into the note, Blackman window) against the fundamental, by sound filter"
  for p in 10 20 40 80 142; do
    for filter in exact band-limited; do
      "$cli" --home "$home" --type "SOUND 1,$p,500,15\n" --frames 500 --sound-filter $filter \
        --wav "$home/tone.wav" >/dev/null
      echo "period=$p filter=$filter $("$build/tools/tone_spectrum" "$home/tone.wav" \
        "$(awk -v p=$p 'BEGIN { print 62500 / p }')")"
    done
  done
fi

if [ -x "$top/scripts/bench-z80.sh" ]; then
  echo "== processor alone"
  "$top/scripts/bench-z80.sh" "$build"
fi
