#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Prepares a working directory for the emulator: the directories it keeps its files in,
# the installation's assets, and the CPC ROMs from HANDCPC_ROMS or the project's roms/.
set -euo pipefail
home=${1:?usage: prepare-home.sh DIR}
top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$home"/{rom,disk,snap,save,set,kbd,joy,cht,txt,scr}
# Interface images, keyboard skins and texts; not the tools that made them.
for f in "$top"/assets/*.png "$top"/assets/*.txt; do
  [ -e "$f" ] && cp "$f" "$home/"
done
[ -d "$top/assets/graphics" ] && cp -r "$top/assets/graphics" "$home/"
true
roms=${HANDCPC_ROMS:-$top/roms}
if ls "$roms"/*.rom >/dev/null 2>&1; then
  cp -n "$roms"/*.rom "$home/rom/" 2>/dev/null || true
elif ! ls "$home/rom"/*.rom >/dev/null 2>&1; then
  echo "prepare-home: no CPC ROMs found in $roms; copy cpc6128.rom (and amsdos.rom) into $home/rom" >&2
fi
