#!/usr/bin/env bash
# Fails when a file includes a header of a room above its own. The rooms of src/, lowest first:
# platform, machine, then video and sound side by side, media, core, frontend, app, cli. A room may
# include its own headers and those of the rooms below it; the tools see the machine room
# only, except the programs that draw the installation's assets (tools/assets/), which draw
# with the front end. (The build enforces the same with an include folder per room; this check also covers
# headers that no file of their own room includes.)
set -euo pipefail
cd "$(dirname "$0")/.."

allowed() {
  case "$1" in
    platform) echo "platform" ;;
    machine) echo "machine platform" ;;
    video) echo "video machine platform" ;;
    sound) echo "sound machine platform" ;;
    media) echo "media video sound machine platform" ;;
    core) echo "core media video sound machine platform" ;;
    frontend) echo "frontend core media video sound machine platform" ;;
    app) echo "app frontend core media video sound machine platform" ;;
    cli) echo "cli app frontend core media video sound machine platform" ;;
    tools) echo "machine platform" ;;
    assets) echo "frontend core media video sound machine platform" ;;
    *) return 1 ;;
  esac
}

rooms="platform machine video sound media core frontend app cli"
status=0
while IFS= read -r file; do
  case "$file" in
    src/*) room=${file#src/}; room=${room%%/*} ;;
    tools/assets/*) room=assets ;;
    tools/*) room=tools ;;
  esac
  ok=$(allowed "$room") || { echo "check-rooms: $file lies in no known room"; status=1; continue; }
  while IFS=: read -r line target; do
    target_room=${target%%/*}
    case " $rooms " in *" $target_room "*) ;; *) continue ;; esac
    case " $ok " in
      *" $target_room "*) ;;
      *) echo "check-rooms: $file:$line includes $target, of the room $target_room above $room"
         status=1 ;;
    esac
  done < <(grep -n -o -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "$file" |
           sed -E 's/^([0-9]+):.*"([^"]+)"/\1:\2/')
done < <(find src tools -name '*.cpp' -o -name '*.h' | sort)
[ $status -eq 0 ] && echo "check-rooms: every include points down"
exit $status
