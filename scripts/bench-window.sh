#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The program in a window at the 6128's BASIC prompt at real-time speed, on a private X server:
# the processor time it takes per emulated second (from /proc/PID/stat over 10 s) and how
# exactly its presented frames keep the 20 ms grid (the moments of SDL_Flip, recorded by a
# library loaded before SDL). Usage: bench-window.sh PROGRAM LIMIT_S [ARGUMENTS...]; exits 1
# when the processor time per emulated second is over LIMIT_S.
set -euo pipefail
program=$(realpath "${1:?usage: bench-window.sh PROGRAM LIMIT_S [ARGUMENTS...]}")
limit=${2:?usage: bench-window.sh PROGRAM LIMIT_S [ARGUMENTS...]}
shift 2
for tool in Xvfb xdotool cc; do
  if ! command -v "$tool" >/dev/null; then
    echo "window: $tool not found, skipped (scripts/install-deps.sh installs it)"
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
cc -O2 -shared -fPIC -o "$work/flip_times.so" "$top/tools/bench/flip_times.c" -ldl

Xvfb -displayfd 3 -screen 0 1024x768x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")

(cd "$work/home" && exec env SDL_AUDIODRIVER=dummy LD_PRELOAD="$work/flip_times.so" \
  FLIP_TIMES_FILE="$work/flips" "$program" "$@" >"$work/program.log" 2>&1) &
prog=$!
xdotool search --sync --name handcpc >/dev/null
# The splash and the menu, then the CPC started to its prompt.
sleep 3
xdotool key Escape
sleep 4

ticks() { awk '{ print $14 + $15 }' "/proc/$prog/stat"; }
hz=$(getconf CLK_TCK)
first_flip=$(wc -l <"$work/flips")
cpu0=$(ticks)
sleep 10
cpu1=$(ticks)
last_flip=$(wc -l <"$work/flips")

sed -n "$((first_flip + 1)),${last_flip}p" "$work/flips" >"$work/window"
frames=$((last_flip - first_flip))
# Each presented frame's distance from the 20 ms grid through the first one, less the
# median distance (the grid's best phase); and each interval's distance from 20 ms.
awk '{ d = $1 - t0 - 20000 * (NR - 1); if (NR == 1) { t0 = $1; d = 0 } print d }' \
  "$work/window" | sort -n >"$work/grid"
median=$(awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }' "$work/grid")
awk -v m="$median" '{ e = $1 - m; print e < 0 ? -e : e }' "$work/grid" | sort -n >"$work/errors"
awk -v cpu=$((cpu1 - cpu0)) -v hz="$hz" -v frames="$frames" -v limit="$limit" \
  -v args="$*" '
  FILENAME == ARGV[1] { e[++n] = $1; sum += $1; next }
  NR > FNR && FNR > 1 { i = $1 - prev; d = i - 20000; isum += d < 0 ? -d : d; prev = $1; next }
  { prev = $1 }
  END {
    emulated = frames / 50
    per = cpu / hz / emulated
    printf "window%s: frames=%d cpu_s=%.2f cpu_s_per_emulated_s=%.3f (limit %s: %s)\n",
      (args == "" ? "" : " " args), frames, cpu / hz, per, limit, per <= limit ? "ok" : "OVER"
    printf "window%s: pacing_grid_error_us mean=%.0f p99=%d max=%d interval_error_us_mean=%.0f\n",
      (args == "" ? "" : " " args), sum / n, e[int(n * 0.99)], e[n], isum / (frames - 1)
    exit(per <= limit ? 0 : 1)
  }' "$work/errors" "$work/window"
