#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Figures of the handheld build: the sizes of the bundle, unpacked and packed, and of its
# programs, the emulated speed of handcpc-cli --bench under qemu-mipsel against the native
# build in the same run (a sanity figure: qemu is not the console), and the guest
# instructions per idle emulated frame (at the BASIC prompt), counted by a qemu plugin.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
console=$(cd "${1:-$top/build-console}" && pwd)
native=${2:-$top/build}
frames=${FRAMES:-1500}

echo "== console: sizes in bytes"
echo "bundle_unpacked=$(du -sb "$console/bundle" | cut -f1) bundle_packed=$(stat -c %s "$console/handcpc-bundle.tar.gz")"
echo "handcpc=$(stat -c %s "$console/bundle/handcpc") handcpc_cli=$(stat -c %s "$console/bundle/handcpc-cli") (static, stripped)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/root/dev"
truncate -s $((0x13010000 + 144)) "$work/root/dev/mem"
home=$work/home
"$top/scripts/prepare-home.sh" "$home" >/dev/null
qemu=(qemu-mipsel -L "$work/root")
speed() { sed -n 's/.*speed=\([0-9.]*\).*/\1/p'; }

echo "== console: $frames frames at the BASIC prompt, handcpc-cli --bench"
emulated=$("${qemu[@]}" "$console/handcpc-cli" --home "$home" --frames "$frames" --bench)
echo "qemu-mipsel: $emulated"
if [ -x "$native/handcpc-cli" ]; then
  host=$("$native/handcpc-cli" --home "$home" --frames "$frames" --bench)
  echo "native:      $host"
  echo "qemu_to_native=$(awk -v q="$(speed <<<"$emulated")" -v n="$(speed <<<"$host")" 'BEGIN { printf "%.3f", q / n }')"
else
  echo "no native build in $native: run make build first for the ratio"
fi

echo "== console: guest instructions per idle frame at the BASIC prompt (qemu plugin, frames 100..400)"
plugin=$work/insn_count.so
if cc -O2 -shared -fPIC -o "$plugin" "$top/console/qemu_insn_count.c" 2>/dev/null; then
  count() {
    qemu-mipsel -L "$work/root" -plugin "$plugin" "$console/handcpc-cli" --home "$home" \
      --frames "$1" 2>&1 >/dev/null | sed -n 's/^guest_instructions=//p'
  }
  a=$(count 100)
  b=$(count 400)
  if [ -n "$a" ] && [ -n "$b" ]; then
    echo "guest_instructions_per_frame=$(((b - a) / 300))"
  else
    echo "this qemu-mipsel loads no plugins: no instruction count"
  fi
else
  echo "no host C compiler for the qemu plugin: no instruction count"
fi
