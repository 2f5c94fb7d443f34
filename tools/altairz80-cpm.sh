#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# altairz80-cpm.sh FILE.com: runs a CP/M program such as zexdoc on simh's altairz80 (a Z80
# without its memory management, Debian's package simh), with a flat 64 KB machine and a BDOS
# of our own for calls 2 and 9 as handcpc-z80test cpm has, so that the wall times of the two can
# be set side by side (scripts/bench-z80.sh). The BDOS at 0xFF00 writes to the console's port
# 0x11; the program's warm boot (a jump to 0) reaches a HALT, which stops the simulator.
set -euo pipefail
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    echo "usage: tools/altairz80-cpm.sh FILE.com" >&2
    exit 2
fi
command -v altairz80 >/dev/null || { echo "altairz80-cpm: altairz80 not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The simulator's commands name a fixed file: the program is copied there.
cp -- "$1" "$work/program.com"
bdos=(
    79 # ld a,c
    fe 02 # cp 2
    28 0c # jr z,char
    fe 09 # cp 9
    c0 # ret nz
    1a # string: ld a,(de)
    fe 24 # cp '$'
    c8 # ret z
    d3 11 # out (11h),a
    13 # inc de
    18 f7 # jr string
    7b # char: ld a,e
    d3 11 # out (11h),a
    c9 # ret
)
{
    echo "set cpu z80"
    echo "set cpu nommu"
    echo "set cpu noaltairrom"
    echo "load program.com 100"
    echo "d 0 76"         # halt at the warm boot
    echo "d 5 c3"         # jp 0ff00h: the BDOS; the word at 6 is the program's top of memory
    echo "d 6 00"
    echo "d 7 ff"
    address=$((0xFF00))
    for byte in "${bdos[@]}"; do
        printf 'd %x %s\n' "$address" "$byte"
        address=$((address + 1))
    done
    echo "g 100"
    echo "q"
} >"$work/run.sim"
cd "$work"
altairz80 run.sim </dev/null
