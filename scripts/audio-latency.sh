#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The desktop program's audio latency: in a window on a private X server, a BASIC program
# waits for a key and SOUNDs once it has one; a key is pressed PRESSES times (default 20),
# each after the last sound has ended, and the program's latency probe (HANDCPC_AUDIO_LATENCY)
# says how long each took from the key's event to the audio callback that handed out the
# sound's first sample. Prints min/mean/max in milliseconds. Usage: audio-latency.sh PROGRAM
# HANDCPC-CLI [PRESSES]; SDL's dummy audio driver calls the callback at the device's own pace.
set -euo pipefail
program=$(realpath "${1:?usage: audio-latency.sh PROGRAM HANDCPC-CLI [PRESSES]}")
cli=$(realpath "${2:?usage: audio-latency.sh PROGRAM HANDCPC-CLI [PRESSES]}")
presses=${3:-20}
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "audio latency: $tool not found, skipped (scripts/install-deps.sh installs it)"
    exit 0
  fi
done
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
xvfb= prog=
cleanup() {
  [ -n "$prog" ] && kill "$prog" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
"$top/scripts/prepare-home.sh" "$work/home" >/dev/null
# The program that sounds on a key, running in a snapshot.
"$cli" --home "$work/home" --type-at 100 --type '10 IF INKEY$="" THEN 10\n20 SOUND 1,100,10,15\n30 GOTO 10\nRUN\n' \
  --frames 1500 --save-snapshot "$work/home/snap/probe.sna" >/dev/null

Xvfb -displayfd 3 -screen 0 1024x768x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")

(cd "$work/home" && exec env SDL_AUDIODRIVER=dummy HANDCPC_AUDIO_LATENCY=1 "$program" \
  "$work/home/snap/probe.sna" >"$work/program.log" 2>&1) &
prog=$!
xdotool search --sync --name handcpc >/dev/null
sleep 4
for _ in $(seq "$presses"); do
  xdotool keydown a sleep 0.05 keyup a
  sleep 0.6
done
sleep 1
grep -o 'audio latency: [0-9]*' "$work/program.log" | awk -v want="$presses" '
  { v = $3; n++; sum += v; if (n == 1 || v < min) min = v; if (v > max) max = v }
  END {
    if (n == 0) { print "audio latency: no measurement"; exit 1 }
    printf "audio latency over %d of %d presses: min %d ms, mean %.1f ms, max %d ms\n", n, want, min, sum / n, max
  }'
