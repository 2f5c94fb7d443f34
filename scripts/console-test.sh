#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The handheld's tests: installs the cross toolchain and qemu-user when they are missing,
# builds the console build and its bundle (make console), runs the core suites under
# qemu-mipsel through CTest, then the bundle's own programs under qemu-mipsel: both are
# static programs (no interpreter, no needed library), handcpc-cli boots the 6128 and answers
# PRINT 6*7 (and, where there is a native build, gives its screen, sound and snapshot byte for
# byte), handcpc starts with SDL's dummy drivers and ends cleanly on SIGTERM, the way a
# console's launcher stops it, and fails with its message when rom/ is empty. A machine that
# cannot install the toolchain skips them with a message; CI (CI set) fails instead.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-console}
case $build in /*) ;; *) build=$top/$build ;; esac
jobs=${JOBS:-$(nproc)}

if ! "$top/scripts/install-console-deps.sh" "$build/sysroot"; then
  if [ -n "${CI:-}" ]; then
    echo "console tests: the mipsel cross toolchain, qemu-user or the mipsel libraries could not be installed" >&2
    exit 1
  fi
  echo "console tests skipped: the mipsel cross toolchain, qemu-user or the mipsel libraries could not be installed"
  exit 0
fi
make -C "$top" --no-print-directory console BUILD_CONSOLE="$build" JOBS="$jobs" \
  CMAKE_FLAGS="${CMAKE_FLAGS:-}"

echo "== console: core suites under qemu-mipsel"
# zexall repeats zexdoc with two more flags; under emulation zexdoc alone checks the core.
(cd "$build" && ctest --output-on-failure -j "$jobs" -E 'Zexall')

echo "== console: the bundle under qemu-mipsel"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# qemu's file root: the programs' /dev/mem and /dev/mixer are ordinary files here.
root=$work/root
mkdir -p "$root/dev"
truncate -s $((0x13010000 + 144)) "$root/dev/mem"
: >"$root/dev/mixer"
qemu=(qemu-mipsel -L "$root")
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
word() { # word FILE OFFSET BYTES
  od -An -tu"$3" -j "$2" -N "$3" "$1" | tr -d ' '
}

roms=${HANDCPC_ROMS:-$top/roms}
if ls "$roms"/cpc6128.rom >/dev/null 2>&1; then
  home=$work/home
  cp -r "$build/bundle" "$home"
  cp "$roms"/*.rom "$home/rom/"

  out=$("${qemu[@]}" "$home/handcpc-cli" --home "$home" --type 'PRINT 6*7\n' --until ' 42' \
    --screen-text 2>&1) || fail "handcpc-cli did not reach ' 42' (status $?): $out"
  grep -qx ' 42' <<<"$out" || fail "handcpc-cli printed no line ' 42': $out"

  # The same run natively and emulated gives the same screen, sound and machine, byte for byte.
  native=${NATIVE_BUILD:-$top/build}/handcpc-cli
  if [ -x "$native" ]; then
    for side in native mipsel; do
      runner=("$native")
      [ $side = mipsel ] && runner=("${qemu[@]}" "$home/handcpc-cli")
      "${runner[@]}" --home "$home" --type 'PRINT 6*7\n' --type-at 150 \
        --type 'SOUND 1,200,50,15\n' --frames 400 --screenshot "$work/$side.png" \
        --wav "$work/$side.wav" --save-snapshot "$work/$side.sna" >/dev/null ||
        fail "the $side runner ended with status $?"
    done
    for kind in png wav sna; do
      cmp -s "$work/native.$kind" "$work/mipsel.$kind" ||
        fail "the mipsel runner's .$kind differs from the native one's"
    done
  else
    echo "console: no native handcpc-cli in ${NATIVE_BUILD:-$top/build}; the comparison is skipped"
  fi

  # Starts at 300 MHz from the default settings, which it sets once SDL is up and owns the
  # quit signals; SIGTERM then ends it through the exit handler, which puts 200 MHz back.
  printf 'psp_cpu_clock=300\n' >"$home/set/default.set"
  mem=$root/dev/mem
  clock_words() {
    echo "$(word "$mem" $((0x1000006C)) 4) $(word "$mem" $((0x10000000)) 4) $(word "$mem" $((0x10000010)) 4) $(word "$mem" $((0x1301008C)) 2) $(word "$mem" $((0x13010088)) 2)"
  }
  at_200="1 $((0x40022220)) $((0x0F800120)) 49 49"
  (cd "$home" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy exec "${qemu[@]}" ./handcpc \
    >"$work/out" 2>"$work/err") &
  program=$!
  pll=0
  for _ in $(seq 3000); do
    pll=$(word "$mem" $((0x10000010)) 4)
    [ "$pll" != 0 ] && [ "$pll" != $((0x0F800120)) ] && break
    kill -0 $program 2>/dev/null || break
    sleep 0.1
  done
  status=0
  if kill -0 $program 2>/dev/null; then
    kill -TERM $program
    wait $program || status=$?
    [ $status -eq 0 ] || fail "handcpc ended with status $status on SIGTERM: $(cat "$work/err")"
    [ "$pll" != 0 ] && [ "$pll" != $((0x0F800120)) ] ||
      fail "handcpc did not set its 300 MHz clock within 300 s"
    got=$(clock_words)
    [ "$got" = "$at_200" ] || fail "the registers after the exit hold '$got', not 200 MHz's '$at_200'"
    [ ! -s "$work/out" ] && [ ! -s "$work/err" ] ||
      fail "handcpc said on its way: $(cat "$work/out" "$work/err")"
  else
    wait $program || status=$?
    fail "handcpc ended by itself with status $status: $(cat "$work/err")"
  fi
else
  echo "console: no cpc6128.rom in $roms; the ROM runs of the bundle are skipped"
fi

empty=$work/empty
cp -r "$build/bundle" "$empty"
rm -f "$empty"/rom/*.rom
status=0
(cd "$empty" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 600 "${qemu[@]}" \
  ./handcpc >"$work/out" 2>"$work/err") || status=$?
[ $status -eq 1 ] || fail "handcpc with an empty rom/ ended with status $status, not 1"
message="ERROR: The system ROM cpc6128.rom is missing: looked for ./rom/cpc6128.rom. Copy it into the ROM directory ./rom."
[ "$(cat "$work/err")" = "$message" ] && [ ! -s "$work/out" ] ||
  fail "handcpc with an empty rom/ said: $(cat "$work/out" "$work/err")"

# One program each, run as it is: no interpreter to load it and no shared library to find.
for program in handcpc handcpc-cli; do
  kind=$(file -b "$build/bundle/$program")
  case $kind in
  "ELF 32-bit LSB executable, MIPS, "*", statically linked, "*", stripped") ;;
  *) fail "bundle/$program is $kind" ;;
  esac
  dynamic=$(mipsel-linux-gnu-readelf -d -l "$build/bundle/$program")
  ! grep -Eq 'NEEDED|INTERP' <<<"$dynamic" || fail "bundle/$program needs a loader: $dynamic"
done
[ ! -e "$build/bundle/lib" ] || fail "the bundle has a lib/"

if [ $failures -gt 0 ]; then
  echo "console: $failures bundle checks failed" >&2
  exit 1
fi
echo "console: the bundle's checks passed"
