#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Fails when a file includes a header of a room above its own. The rooms of src/ and their
# order are those of src/ROOMS, which the build reads too: a room may include its own headers
# and those of the rooms below it. The tools see the machine room and what lies below it,
# except the programs that draw the installation's assets (tools/assets/), which draw with the
# front end and see what the programs' assembly sees. (The build enforces the same with an
# include folder per room; this check also covers headers that no file of their own room
# includes.) Above the room that src/ROOMS's "chips" line names (the core), the chips' rooms
# and headers it lists are not seen, but for the headers its "through" lines name.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A below
rooms=()
gate="" chips="" through=""
while read -r room lower; do
  case "$room" in '' | '#'*) continue ;; esac
  if [ "$room" = chips ]; then
    read -r gate chips <<<"$lower"
    [ -n "${below[$gate]+set}" ] || { echo "check-rooms: src/ROOMS: the chips stop at $gate, which is not listed before it"; exit 1; }
    continue
  fi
  if [ "$room" = through ]; then
    through="$through $lower"
    continue
  fi
  seen=""
  for r in $lower; do
    [ -n "${below[$r]+set}" ] || { echo "check-rooms: src/ROOMS: $room lies on $r, which is not listed before it"; exit 1; }
    seen="$seen $r ${below[$r]}"
  done
  below[$room]=$(tr ' ' '\n' <<<"$seen" | awk 'NF && !n[$0]++' | tr '\n' ' ')
  rooms+=("$room")
done < src/ROOMS

# The room of a file: the longest room that is a folder above it.
room_of() {
  local best="" r
  for r in "${rooms[@]}"; do
    case "$1" in "$r"/*) [ ${#r} -gt ${#best} ] && best=$r ;; esac
  done
  echo "$best"
}

status=0
while IFS= read -r file; do
  case "$file" in
    src/*) room=$(room_of "${file#src/}"); ok="$room ${below[$room]:-}" ;;
    tools/assets/*) room=assets; ok="${below[app]}" ;;
    tools/*) room=tools; ok="machine ${below[machine]}" ;;
  esac
  # Whether the file's room lies above the chips' gate.
  closed=""
  case "$file" in src/*) [ -n "$gate" ] && case " ${below[$room]:-} " in *" $gate "*) closed=1 ;; esac ;; esac
  [ -n "$room" ] || { echo "check-rooms: $file lies in no known room"; status=1; continue; }
  while IFS=: read -r line target; do
    target_room=$(room_of "$target")
    [ -n "$target_room" ] || continue
    case " $ok " in
      *" $target_room "*) ;;
      *) echo "check-rooms: $file:$line includes $target, of the room $target_room above $room"
         status=1; continue ;;
    esac
    [ -n "$closed" ] || continue
    case " $chips " in *" $target_room "* | *" $target "*) ;; *) continue ;; esac
    case " $through " in
      *" $target "*) ;;
      *) echo "check-rooms: $file:$line includes $target, a chip's header behind $gate (src/ROOMS)"
         status=1 ;;
    esac
  done < <(grep -n -o -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "$file" |
           sed -E 's/^([0-9]+):.*"([^"]+)"/\1:\2/')
done < <(find src tools -name '*.cpp' -o -name '*.h' | sort)
[ $status -eq 0 ] && echo "check-rooms: every include points down"
exit $status
