#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The identity scenarios: fixed runs of handcpc-cli whose outputs (screenshots, WAVs, saved
# snapshots, screen text, the interface's text) must stay byte for byte the same across a change
# that is not meant to change behaviour. Prints one line per output, "NAME SHA256"; compare two
# builds with diff:
#   scripts/identity.sh build/handcpc-cli > /tmp/after.txt
#   diff /tmp/before.txt /tmp/after.txt
# With HANDCPC_IDENTITY_MODEL=N every run is made on model N (4: the 6128 Plus) under the 6128's
# names, so that its pictures, sounds and texts compare with the 6128's; only the 6128's runs
# of the per-model scenarios are made.
set -euo pipefail
cli=$(cd "$(dirname "${1:?usage: identity.sh HANDCPC-CLI}")" && pwd)/$(basename "$1")
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
"$top/scripts/prepare-home.sh" "$home" >/dev/null
[ -d "$top/assets/graphics/default" ] || { echo "identity: no skins in assets/graphics: build the skins target first" >&2; exit 2; }

# A data-format disk with a BASIC program, made by cpmtools when it is there.
disk=""
if command -v dskform >/dev/null && command -v cpmcp >/dev/null; then
  printf '10 MODE 1:PRINT "IDENTITY DISK"\r\n20 FOR I=1 TO 40:PRINT I;:NEXT\r\n30 SOUND 1,200,50,15\r\n' > "$work/HELLO.BAS"
  if dskform -type edsk -format cpcdata "$work/id.dsk" >/dev/null 2>&1 &&
    cpmcp -f cpcdata -T edsk "$work/id.dsk" "$work/HELLO.BAS" 0:HELLO.BAS >/dev/null 2>&1; then
    disk=$work/id.dsk
  fi
fi

model_override=()
models="0 1 2"
if [ -n "${HANDCPC_IDENTITY_MODEL:-}" ]; then
  model_override=(--model "$HANDCPC_IDENTITY_MODEL")
  models=2
fi

n=0
run() { # NAME ARGS...: runs the runner in the home; every output it names is hashed
  local name=$1; shift
  n=$((n + 1))
  (cd "$home" && "$cli" --home "$home" "$@" ${model_override[@]+"${model_override[@]}"} > "$work/$name.stdout" 2> "$work/$name.stderr") || true
  for f in "$work/$name".*; do
    case $f in *.stderr) continue ;; esac
    printf '%s %s\n' "$(basename "$f")" "$(sha256sum < "$f" | cut -c1-64)"
  done
}

# A program typed line by line (a typed text holds at most 127 bytes): colours, lines, three
# channels of sound and noise.
prog=(--type-at 100 --type '10 MODE 0:FOR I=0 TO 15:INK I,I*2:NEXT\n'
  --type '20 FOR Y=0 TO 399 STEP 8:PLOT 0,Y,(Y/8) MOD 16:DRAW 639,399-Y:NEXT\n'
  --type '30 SOUND 1,100,100,15:SOUND 2,300,100,12:SOUND 4,50,100,10,0,0,7:PRINT "DONE"\nRUN\n')
for model in $models; do
  run "boot$model" --model $model --frames 150 --screenshot "$work/boot$model.png" --screen-text
  run "draw$model" --model $model "${prog[@]}" --frames 3600 --screenshot "$work/draw$model.png" \
    --wav "$work/draw$model.wav" --save-snapshot "$work/draw$model.sna" --screen-text
done
run exact "${prog[@]}" --frames 3600 --sound-filter exact --wav "$work/exact.wav"
run mode2 --type '10 MODE 2:FOR I=1 TO 500:PRINT "HANDCPC";I;:NEXT\nRUN\n' --frames 1200 \
  --screenshot "$work/mode2.png" --screen-text
run roundtrip "${prog[@]}" --state-roundtrip 3300:100
run rewind "${prog[@]}" --frames 3600 --rewind-len 60 --run-ahead 1 --screenshot "$work/rewind.png"
run snapload --snapshot "$work/draw2.sna" --frames 50 --screenshot "$work/snapload.png"
run menu --menu --ui-text --buttons 'wait:3000 DOWN DOWN RIGHT LTRIGGER wait:500 DOWN*3 wait:500' \
  --stop-ms 9000 --screenshot "$work/menu.png"
if [ -n "$disk" ]; then
  run autorun --disk-a "$disk" --autorun --frames 500 --screenshot "$work/autorun.png" --screen-text \
    --wav "$work/autorun.wav"
fi
