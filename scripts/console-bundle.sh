#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Writes the handheld's installation from a cross build: BUILD/bundle/ (the program and the
# headless runner, both statically linked and stripped, the interface images, skins,
# help.txt, the empty directories the program keeps its files in, the launcher and
# README-console) and the same directory as BUILD/handcpc-bundle.tar.gz.
set -euo pipefail
build=$(cd "${1:?usage: console-bundle.sh BUILD}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
triplet=mipsel-linux-gnu
bundle=$build/bundle

rm -rf "$bundle"
mkdir -p "$bundle"
# The installation's files and directories as a desktop home has them, with the project's
# own ROMs in rom/ (the user's own replace them there).
HANDCPC_ROMS=$top/roms "$top/scripts/prepare-home.sh" "$bundle"
for program in handcpc handcpc-cli; do
  # A program that would need a shared library or a loader does not run on the console.
  if $triplet-readelf -l "$build/$program" | grep -q 'INTERP'; then
    echo "console-bundle: $program is not statically linked" >&2
    exit 1
  fi
  $triplet-strip -o "$bundle/$program" "$build/$program"
done
install -m 755 "$top/console/handcpc.sh" "$bundle/handcpc.sh"
install -m 644 "$top/console/README-console" "$bundle/README-console"

tar -C "$build" --owner=0 --group=0 --sort=name --transform 's,^bundle,handcpc,' \
  -czf "$build/handcpc-bundle.tar.gz" bundle
echo "console-bundle: $bundle ($(du -sh "$bundle" | cut -f1)), $build/handcpc-bundle.tar.gz ($(du -h "$build/handcpc-bundle.tar.gz" | cut -f1))"
